// The data source page against the driver manager: the data source list, the connection test
// and its reports, the TEND boxes and the values the page starts with.
#include "editor/data_source_page.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "editor/editor_state.h"
#include "editor/message_box.h"
#include "odbc_sandbox.h"

namespace kvt::editor {
namespace {

class DataSourcePageTest : public ::testing::Test {
protected:
    // Both files point at paths that do not exist, so the page starts from the command line and
    // the built-in defaults only. Every message box is recorded and answered Ok.
    void SetUp() override {
        test::EnsureApplication();
        state.commandLine = "inikvtview";
        state.settingsFile = "/nonexistent/kvtview.ini";
        state.systemFile = "/nonexistent/kvt.ini";
        previous = SetMessageBoxHandler([this](const MessageRequest& r) {
            boxes.push_back(r);
            return MsgAnswer::Ok;
        });
    }
    void TearDown() override { SetMessageBoxHandler(previous); }

    // Collects the combo box texts in display order, suffixes included.
    static QStringList Entries(const CDataSourcePage& page) {
        QStringList out;
        for (int i = 0; i < page.dataSourceList()->count(); ++i)
            out << page.dataSourceList()->itemText(i);
        return out;
    }

    EditorState state;
    std::vector<MessageRequest> boxes;
    MessageBoxHandler previous;
};

TEST_F(DataSourcePageTest, SystemDataSourcesFirstWithTheirSuffixes) {
    test::OdbcSandbox& sandbox = test::OdbcSandbox::Instance();
    const std::string user = test::OdbcSandbox::UniqueName("B");
    const std::string system = test::OdbcSandbox::UniqueName("A");
    sandbox.AddSqliteDsn(user, sandbox.dir() + "/b.db", false);
    sandbox.AddSqliteDsn(system, sandbox.dir() + "/a.db", true);
    CDataSourcePage page(state);
    const QStringList entries = Entries(page);
    // The system entry carries " (System DSN)" and the user entry " (User DSN)". The system entry
    // must stand earlier even though it was added second.
    const int a = entries.indexOf(QString::fromStdString(system + " (System DSN)"));
    const int b = entries.indexOf(QString::fromStdString(user + " (User DSN)"));
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_LT(a, b);
    // Every system data source comes before every user data source.
    bool seenUser = false;
    // Any entry without the user suffix counts as a system entry here, so one that follows a user
    // entry fails and names itself.
    for (const QString& e : entries) {
        if (e.endsWith(" (User DSN)"))
            seenUser = true;
        else
            EXPECT_FALSE(seenUser) << e.toStdString();
    }
}

// With no command line values and no files, the fields fall back to KVT, QMZ and D:\Data. The list
// selects an entry starting with "kvt" in any case, and the save settings box starts checked.
TEST_F(DataSourcePageTest, DefaultsWithoutAnySourceSelectAKvtEntry) {
    test::OdbcSandbox& sandbox = test::OdbcSandbox::Instance();
    const std::string kvt = test::OdbcSandbox::UniqueName("kvt");  // any case matches
    sandbox.AddSqliteDsn(kvt, sandbox.dir() + "/kvt.db", false);
    CDataSourcePage page(state);
    EXPECT_EQ("KVT", state.fields.dsn);
    EXPECT_EQ("QMZ", state.fields.password);
    EXPECT_EQ("D:\\Data", state.fields.dataPath);
    EXPECT_EQ("KVT", page.userEdit()->text());
    EXPECT_TRUE(page.dataSourceList()->currentText().startsWith("kvt"));
    EXPECT_TRUE(page.saveSettingsBox()->isChecked());
}

TEST_F(DataSourcePageTest, CommandLineValuesArriveUpperCased) {
    // Each value after '=' arrives upper-cased in the fields and in the edits, so "/srv/d" becomes
    // "/SRV/D".
    state.commandLine = "inikvtview odbc=main user=op password=pw data=/srv/d";
    CDataSourcePage page(state);
    EXPECT_EQ("MAIN", state.fields.dsn);
    EXPECT_EQ("OP", page.userEdit()->text());
    EXPECT_EQ("PW", page.passwordEdit()->text());
    EXPECT_EQ(QLineEdit::Password, page.passwordEdit()->echoMode());
    EXPECT_EQ("/SRV/D", page.dataPathEdit()->text());
}

TEST_F(DataSourcePageTest, TestReportsTheTablesOfAUserDataSource) {
    test::OdbcSandbox& sandbox = test::OdbcSandbox::Instance();
    const std::string name = test::OdbcSandbox::UniqueName("My DB ");
    sandbox.AddSqliteDsn(name, sandbox.dir() + "/two.db", false);
    // Two tables are created, so the report must give the count 2 and then each name on its own
    // tab-indented line.
    test::OdbcSandbox::Execute(name,
                               {"CREATE TABLE T1 (A INTEGER)", "CREATE TABLE T2 (B INTEGER)"});
    CDataSourcePage page(state);
    // The name contains a blank, so picking it from its "(User DSN)" entry covers names with
    // spaces.
    page.dataSourceList()->setCurrentText(QString::fromStdString(name + " (User DSN)"));
    page.userEdit()->setText("op");
    page.testButton()->click();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Подключение к источнику данных!", boxes[0].title);
    EXPECT_EQ(MsgIcon::Information, boxes[0].icon);
    EXPECT_EQ(QString::fromStdString("Успешное подключение к DSN: " + name +
                                     "\t\r\nПользователь: op\r\n\r\n"
                                     "Количество таблиц: 2\r\n\tT1\r\n\tT2\r\n"),
              boxes[0].text);
    // After a successful test the fields hold the bare name without its suffix, and the connection
    // stays open.
    EXPECT_EQ(name, state.fields.dsn);
    EXPECT_TRUE(state.connection.connected());
}

TEST_F(DataSourcePageTest, FailedTestLeavesNoConnection) {
    test::OdbcSandbox& sandbox = test::OdbcSandbox::Instance();
    const std::string name = test::OdbcSandbox::UniqueName("OK");
    sandbox.AddSqliteDsn(name, sandbox.dir() + "/ok.db", false);
    state.fields.dsn = name;
    // A working connection is opened first, so the test shows that a failed test drops an existing
    // connection, not only that it fails to make one.
    ASSERT_TRUE(ConnectDataSource(state, false));
    EXPECT_TRUE(boxes.empty());
    CDataSourcePage page(state);
    // The entry is added by hand because no such source exists in the driver manager.
    page.dataSourceList()->addItem("NoSuchSource (User DSN)");
    page.dataSourceList()->setCurrentText("NoSuchSource (User DSN)");
    page.testButton()->click();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Ошибка при подключении к базе данных", boxes[0].title);
    EXPECT_EQ(MsgIcon::Critical, boxes[0].icon);
    // Only the fixed first line is checked; the driver's diagnostic after it varies.
    EXPECT_TRUE(
        boxes[0].text.startsWith("При попытке подключения к базе данных произошла ошибка:\r\n"));
    EXPECT_FALSE(state.connection.connected());
}

TEST_F(DataSourcePageTest, TendBoxes) {
    // Each case sets the two stored flags and says how the update box must look. It is checked
    // only when both flags are set, and enabled only when use is set.
    struct Case {
        int useTend, updTend;
        bool updChecked, updEnabled;
        const char* why;
    } cases[] = {
        {1, 1, true, true, "both set"},
        {0, 1, false, false, "update needs use"},
        {1, 0, false, true, "use only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        state.settings.useTend = c.useTend;
        state.settings.updTend = c.updTend;
        CDataSourcePage page(state);
        EXPECT_EQ(c.useTend != 0, page.useTendBox()->isChecked());
        EXPECT_EQ(c.updChecked, page.updTendBox()->isChecked());
        EXPECT_EQ(c.updEnabled, page.updTendBox()->isEnabled());
    }
    state.settings.useTend = 1;
    state.settings.updTend = 1;
    CDataSourcePage page(state);
    // Unchecking use clears and disables the update box; checking use again enables it once more.
    page.useTendBox()->click();
    EXPECT_FALSE(page.updTendBox()->isChecked());
    EXPECT_FALSE(page.updTendBox()->isEnabled());
    page.useTendBox()->click();
    EXPECT_TRUE(page.updTendBox()->isEnabled());
}

TEST_F(DataSourcePageTest, SelectionAndPageOkSetTheFields) {
    CDataSourcePage page(state);
    page.dataSourceList()->addItem("Main DB (System DSN)");
    page.dataSourceList()->setCurrentText("Main DB (System DSN)");
    // A selection copies the whole entry text into the fields, suffix included.
    EXPECT_EQ("Main DB (System DSN)", state.fields.dsn);  // the file gets it up to the blank
    page.dataPathEdit()->setText("/srv/data");
    EXPECT_EQ("/srv/data", state.fields.dataPath);
    // The click is carried into the settings only when TakeValues runs.
    page.useTendBox()->click();
    page.TakeValues();
    // TakeValues strips the suffix but keeps the inner blank: "Main DB (System DSN)" becomes "Main
    // DB".
    EXPECT_EQ("Main DB", state.fields.dsn);
    EXPECT_EQ(1, state.settings.useTend);
}

}  // namespace
}  // namespace kvt::editor
