// The channel list page: what the table shows and how clicks, buttons and the delete
// confirmation change the channel list.
#include "editor/channel_list_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "editor/channel_dlg.h"
#include "editor/editor_state.h"
#include "editor/message_box.h"
#include "odbc_sandbox.h"

namespace kvt::editor {
namespace {

// Fixture without a catalogue. The recording handler answers with the current value of answer,
// which a test changes between clicks to choose how the delete confirmation ends.
class ChannelListPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureApplication();
        previous = SetMessageBoxHandler([this](const MessageRequest& r) {
            asked << r.text;
            return answer;
        });
    }
    void TearDown() override { SetMessageBoxHandler(previous); }

    // Rebuilds the list with one BHZ entry per given station and counts all of them. A test that
    // lowers channelCount afterwards hides the trailing entries from the table.
    void Set(std::initializer_list<const char*> stations) {
        state.settings.channels.clear();
        for (const char* s : stations) {
            ChannelSetting c;
            c.station = s;
            c.channel = "BHZ";
            state.settings.channels.push_back(c);
        }
        state.settings.channelCount = static_cast<int>(state.settings.channels.size());
    }
    QStringList Column(const CChannelListPage& page, int column) const {
        QStringList out;
        for (int r = 0; r < page.table()->rowCount(); ++r)
            out << page.table()->item(r, column)->text();
        return out;
    }
    // Clicks the centre of a row's station cell (column 1), holding Ctrl when ctrl is set. The
    // tests that click cells call show() first, so that visualRect returns a laid-out rectangle.
    void Click(CChannelListPage& page, int row, Qt::MouseButton button, bool ctrl) {
        const QRect rect = page.table()->visualRect(page.table()->model()->index(row, 1));
        QTest::mouseClick(page.table()->viewport(), button,
                          ctrl ? Qt::ControlModifier : Qt::NoModifier, rect.center());
    }

    EditorState state;
    MsgAnswer answer = MsgAnswer::Yes;
    QStringList asked;
    MessageBoxHandler previous;
};

// channelCount 2 hides HIDDEN. Column 0 numbers the rows from 1, 0.706 is shown rounded to 0.71,
// and a channel with only a high corner shows нет.
TEST_F(ChannelListPageTest, ShowsNumberedRowsWithFilter) {
    Set({"ARU", "OBN", "HIDDEN"});
    state.settings.channels[0].lowHz = 0.706;
    state.settings.channels[0].highHz = 1.4;
    state.settings.channels[1].highHz = 5;
    state.settings.channelCount = 2;
    CChannelListPage page(state);
    EXPECT_EQ((QStringList{"", "Код станции", "Код канала", "LCODE", "Фильтр"}),
              (QStringList{page.table()->horizontalHeaderItem(0)->text(),
                           page.table()->horizontalHeaderItem(1)->text(),
                           page.table()->horizontalHeaderItem(2)->text(),
                           page.table()->horizontalHeaderItem(3)->text(),
                           page.table()->horizontalHeaderItem(4)->text()}));
    EXPECT_EQ((QStringList{"1", "2"}), Column(page, 0));
    EXPECT_EQ((QStringList{"ARU", "OBN"}), Column(page, 1));
    EXPECT_EQ((QStringList{"0.71,1.40", "нет"}), Column(page, 4));
}

// Up on row 1 swaps P and Q, then selects and anchors row 0 and renumbers the rows. Down on the
// last row changes nothing.
TEST_F(ChannelListPageTest, MoveButtonsSelectTheMovedRow) {
    Set({"P", "Q", "R"});
    CChannelListPage page(state);
    page.SelectRow(1);
    page.upButton()->click();
    EXPECT_EQ((QStringList{"Q", "P", "R"}), Column(page, 1));
    EXPECT_EQ(0, page.SelectedRow());
    EXPECT_EQ(0, page.model().anchorRow());
    EXPECT_EQ("1", page.table()->item(0, 0)->text());
    page.SelectRow(2);
    page.downButton()->click();
    EXPECT_EQ((QStringList{"Q", "P", "R"}), Column(page, 1));
}

// The zero-delay timer is queued before the click. The dialog's modal loop processes it, and it
// accepts the active CChannelDlg; without it the click would block in the dialog. With no
// catalogue connected, the new entry has an empty station, and it is inserted at the selected row
// or, with nothing selected, at the top.
TEST_F(ChannelListPageTest, AddInsertsAtTheSelectedRowOrFirst) {
    Set({"A", "B", "C"});
    CChannelListPage page(state);
    auto acceptDialog = [] {
        QTimer::singleShot(0, [] {
            if (auto* d = qobject_cast<CChannelDlg*>(QApplication::activeModalWidget()))
                d->accept();
        });
    };
    page.SelectRow(2);
    acceptDialog();
    page.addButton()->click();
    EXPECT_EQ((QStringList{"A", "B", "", "C"}), Column(page, 1));
    EXPECT_EQ(4, state.settings.channelCount);
    page.table()->clearSelection();
    state.settings.channels[2].station = "N";
    // The state was edited directly, so Rebuild is needed for the table to show N.
    page.Rebuild();
    acceptDialog();
    page.addButton()->click();
    EXPECT_EQ((QStringList{"", "A", "B", "N", "C"}), Column(page, 1));
    EXPECT_EQ((QStringList{"1", "2", "3", "4", "5"}), Column(page, 0));
}

TEST_F(ChannelListPageTest, ChangeEditsTheSelectedRowOrAddsAtTheTop) {
    Set({"A", "B"});
    CChannelListPage page(state);
    page.show();
    QString title;
    auto acceptDialog = [&title] {
        QTimer::singleShot(0, [&title] {
            if (auto* d = qobject_cast<CChannelDlg*>(QApplication::activeModalWidget())) {
                title = d->windowTitle();
                d->accept();
            }
        });
    };
    // The single click selects row 1 before the double click opens it.
    const QRect rect = page.table()->visualRect(page.table()->model()->index(1, 2));
    QTest::mouseClick(page.table()->viewport(), Qt::LeftButton, {}, rect.center());
    acceptDialog();
    QTest::mouseDClick(page.table()->viewport(), Qt::LeftButton, {}, rect.center());
    // title is captured by reference by the timer lambda, so it holds the title of the dialog that
    // the double click opened.
    EXPECT_EQ("Изменение канала...", title);
    EXPECT_EQ((QStringList{"A", ""}), Column(page, 1));  // no catalogue: empty codes stored
    EXPECT_EQ(2, state.settings.channelCount);

    page.table()->clearSelection();
    acceptDialog();
    page.changeButton()->click();
    EXPECT_EQ("Добавление канала...", title);
    EXPECT_EQ((QStringList{"", "A", ""}), Column(page, 1));
    EXPECT_EQ(3, state.settings.channelCount);
}

// Clicking the station header sorts ascending, then descending, then ascending again. The numbers
// stay 1..n and the state's vector is reordered as well, not only the view.
TEST_F(ChannelListPageTest, SortByStationAlternates) {
    Set({"B", "C", "A"});
    CChannelListPage page(state);
    // The x position lies 5 px inside section 1 and the y position 5 px inside the header's
    // viewport.
    const int x = page.table()->horizontalHeader()->sectionViewportPosition(1) + 5;
    for (const QStringList& expected :
         {QStringList{"A", "B", "C"}, QStringList{"C", "B", "A"}, QStringList{"A", "B", "C"}}) {
        QTest::mouseClick(page.table()->horizontalHeader()->viewport(), Qt::LeftButton, {},
                          QPoint(x, 5));
        EXPECT_EQ(expected, Column(page, 1));
        EXPECT_EQ((QStringList{"1", "2", "3"}), Column(page, 0));
        EXPECT_EQ(expected[0].toStdString(), state.settings.channels[0].station);
    }
    const int other = page.table()->horizontalHeader()->sectionViewportPosition(2) + 5;
    // A click on the channel-code header, 5 px into section 2, leaves the order as it is.
    QTest::mouseClick(page.table()->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(other, 5));
    EXPECT_EQ((QStringList{"A", "B", "C"}), Column(page, 1));  // other titles do nothing
}

// A plain click anchors row 1 and a Ctrl-click on row 3 swaps B and D. A Ctrl-right-click on row 0
// then moves the anchored entry B to the top and shifts the others down.
TEST_F(ChannelListPageTest, CtrlClickSwapsAndCtrlRightClickMoves) {
    Set({"A", "B", "C", "D"});
    CChannelListPage page(state);
    page.show();
    Click(page, 1, Qt::LeftButton, false);
    Click(page, 3, Qt::LeftButton, true);
    EXPECT_EQ((QStringList{"A", "D", "C", "B"}), Column(page, 1));
    Click(page, 0, Qt::RightButton, true);
    EXPECT_EQ((QStringList{"B", "A", "D", "C"}), Column(page, 1));
    EXPECT_EQ("B", state.settings.channels[0].station);
}

// Answering No keeps every row. Yes removes the selected row, renumbers column 0, and keeps each
// row's index in its UserRole data, 1 for the second row. With nothing selected, Delete neither
// asks nor removes.
TEST_F(ChannelListPageTest, DeleteAsksAndRenumbers) {
    Set({"A", "B", "C"});
    CChannelListPage page(state);
    page.SelectRow(1);
    answer = MsgAnswer::No;
    page.deleteButton()->click();
    EXPECT_EQ((QStringList{"Вы действительно хотите\n удалить станцию?"}), asked);
    EXPECT_EQ(3, page.table()->rowCount());
    answer = MsgAnswer::Yes;
    page.deleteButton()->click();
    EXPECT_EQ((QStringList{"A", "C"}), Column(page, 1));
    EXPECT_EQ((QStringList{"1", "2"}), Column(page, 0));
    EXPECT_EQ(1, page.table()->item(1, 0)->data(Qt::UserRole).toInt());
    EXPECT_EQ(2, state.settings.channelCount);
    asked.clear();
    page.table()->clearSelection();
    page.deleteButton()->click();  // nothing selected: nothing asked, nothing removed
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(2, page.table()->rowCount());
}

}  // namespace
}  // namespace kvt::editor
