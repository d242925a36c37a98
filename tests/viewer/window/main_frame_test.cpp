/*
 * Drives a real CMainFrame on screen, with a pass callback in place of the real redraw. The tests
 * check status-bar layout, mouse readouts and the tip, the countdown in the title, and extra
 * passes triggered by a resize or an editor notification. They also cover the configuration
 * command, shutdown during a countdown or a pass, the stop log line, and the choice of monitor.
 * The fixture's counters are atomics because the pass runs on the refresh thread while the test
 * reads them on the GUI thread. WaitUntil and Pump keep Qt events flowing while a test waits.
 */
#include "viewer/window/main_frame.h"

#include <future>
#include <regex>

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "common/event_log.h"
#include "viewer/window/monitor_table.h"
#include "viewer/window/viewer_notification.h"
#include "window_test_support.h"

namespace kvt::viewer {
namespace {

using namespace std::chrono_literals;
using testing::kWindowWait;
using testing::Pump;
using testing::WaitUntil;
using testing::WriteFile;

// A main window with a stand-in redraw pass that draws a red picture of the window
// 1000..1600 (epoch seconds) and counts its passes.
class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        settingsPath_ = dir_.filePath("kvtview.ini").toStdString();
        // DELAY=100 makes the countdown between cycles long, so only the first pass, or a forced
        // one, happens within a test.
        WriteFile(settingsPath_, "[SYSTEM]\r\nDELAY=100\r\nMONITOR=1\r\n");
    }

    // The 10 ms first wait and 50 ms tick make the first pass and the countdown seconds come
    // quickly. With listen off, no notification socket is opened unless a test turns it on.
    FrameOptions Options() {
        FrameOptions options;
        options.settingsPath = settingsPath_;
        options.initialWait = 10ms;
        options.tick = 50ms;
        options.listen = false;
        options.launchEditor = [this] { ++editorLaunches_; };
        // The pass runs on the refresh thread. passesBegun_ counts entry before the optional gate,
        // and passes_ counts completion, so tests can tell a blocked pass from a finished one.
        options.pass = [this](QSize size, std::atomic<bool>&,
                              const std::atomic<bool>&) -> std::optional<FramePicture> {
            ++passesBegun_;
            // When a test sets passGate_, the pass blocks here until the test fulfils the promise,
            // keeping the frame in the middle of a pass.
            if (passGate_) passGate_->wait();
            FramePicture picture;
            picture.windowStart = 1000.0;
            picture.windowEnd = 1600.0;
            picture.titleSet = true;
            picture.titleStart = 1000.0;
            picture.titleLength = 600.0;
            picture.drawWidth = 602;
            picture.drawHeight = size.height();
            // The expandedTo call keeps the image at least 1×1, so a widget that has not been
            // given a size yet still yields a valid, fillable image.
            picture.image = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
            picture.image.fill(Qt::red);
            ++passes_;
            return picture;
        };
        return options;
    }

    std::unique_ptr<CMainFrame> Show(FrameOptions options) {
        auto frame = std::make_unique<CMainFrame>(std::move(options));
        frame->resize(700, 400);
        frame->show();
        // The window is waited on until it is exposed, because geometry and paint checks are
        // meaningless before the window system has shown it.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get(), kWindowWait));
        return frame;
    }

    // The event is sent directly with the given held buttons, because QTest has no move with
    // buttons held. The button that caused the event is NoButton, as for any move.
    static void MouseMove(QWidget* widget, QPoint point, Qt::MouseButtons buttons) {
        QMouseEvent move(QEvent::MouseMove, point, widget->mapToGlobal(point), Qt::NoButton,
                         buttons, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }

    QTemporaryDir dir_;
    std::string settingsPath_;
    std::atomic<int> passesBegun_{0};
    std::atomic<int> passes_{0};
    int editorLaunches_ = 0;
    // A non-owning pointer to a test-local future. It must stay valid until the gated pass has
    // returned.
    std::shared_future<void>* passGate_ = nullptr;
};

TEST_F(MainFrameTest, StatusBarPanesShareWhatTheButtonLeaves) {
    auto frame = Show(Options());
    ASSERT_TRUE(WaitUntil([&] { return frame->statusBar()->width() == 700; }));
    // The settings command sits at the right end of the status bar.
    const QRect button = frame->configurationButton()->geometry();
    EXPECT_EQ(button.right(), 699);
    EXPECT_EQ(frame->configurationButton()->text(), QStringLiteral("Конфигурация"));
    // Three sevenths, three sevenths and one seventh of the rest, the last pane ending where
    // the button begins.
    const int rest = 700 - button.width();
    // Integer division sets the pane widths, for example rest 600 gives 257, 257 and 85. The panes
    // may therefore fall a pixel or two short of the button, which is why the sum is only checked
    // as ≤.
    EXPECT_EQ(frame->paneWidth(0), rest * 3 / 7);
    EXPECT_EQ(frame->paneWidth(1), rest * 3 / 7);
    EXPECT_EQ(frame->paneWidth(2), rest / 7);
    EXPECT_LE(frame->paneWidth(0) + frame->paneWidth(1) + frame->paneWidth(2), button.left());
}

TEST_F(MainFrameTest, PanesFollowEveryPassWithoutAMouseMove) {
    FrameOptions options = Options();
    // Each pass draws a window 100 s later than the one before.
    options.pass = [this](QSize size, std::atomic<bool>&,
                          const std::atomic<bool>&) -> std::optional<FramePicture> {
        FramePicture picture;
        // passes_ is read before it is incremented, so the first pass draws 1000..1600, the next
        // 1100..1700, and so on.
        picture.windowStart = 1000.0 + 100.0 * passes_;
        picture.windowEnd = picture.windowStart + 600.0;
        picture.drawWidth = 602;
        picture.drawHeight = size.height();
        picture.image = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        picture.image.fill(Qt::white);
        ++passes_;
        return picture;
    };
    auto frame = Show(std::move(options));
    const auto shown = [](double t) { return QString::fromStdString(ReadoutTimeText(t)); };
    // A pass fills the outer panes at once; nothing is under the mouse yet.
    ASSERT_TRUE(WaitUntil([&] { return !frame->paneText(0).isEmpty(); }));
    const ReadoutWindow first = frame->readoutWindow();
    EXPECT_EQ(frame->paneText(0), shown(first.start));
    EXPECT_EQ(frame->paneText(1), QString());
    EXPECT_EQ(frame->paneText(2), shown(first.end));

    // With one second per column, column 301 is start + 300 s. The middle pane holds this column
    // and is recomputed on each pass.
    MouseMove(frame->pictureWidget(), {301, 20}, Qt::NoButton);
    EXPECT_EQ(frame->paneText(1), shown(first.start + 300.0));

    // The next pass: every pane shows the new window, the middle one for the same column.
    frame->redrawRequested() = true;
    ASSERT_TRUE(WaitUntil([&] { return frame->readoutWindow().start > first.start; }));
    const ReadoutWindow next = frame->readoutWindow();
    EXPECT_EQ(frame->paneText(0), shown(next.start));
    EXPECT_EQ(frame->paneText(1), shown(next.start + 300.0));
    EXPECT_EQ(frame->paneText(2), shown(next.end));
    EXPECT_NE(frame->paneText(0), shown(first.start));
}

TEST_F(MainFrameTest, NothingChangesBeforeTheFirstPass) {
    FrameOptions options = Options();
    // A 60 s first wait keeps any pass from running during the test. Mouse moves and clicks must
    // then leave panes, tip and title unchanged.
    options.initialWait = 60s;
    auto frame = Show(std::move(options));
    QWidget* picture = frame->pictureWidget();
    MouseMove(picture, {301, 20}, Qt::NoButton);
    QTest::mousePress(picture, Qt::LeftButton, {}, {301, 20});
    MouseMove(picture, {310, 20}, Qt::LeftButton);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(frame->paneText(i), QString());
    EXPECT_EQ(frame->tip(), nullptr);
    QTest::mouseRelease(picture, Qt::LeftButton, {}, {310, 20});
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Varurod"));
    // -1.0 in the first slot of latestTimes is the value that holds before any pass has reported a
    // time.
    EXPECT_EQ(frame->latestTimes()[0], -1.0);
    // A redraw request with the thread already ended would mean the request was lost. Before any
    // pass, both must not hold at once.
    EXPECT_FALSE(frame->redrawRequested().load() && frame->RefreshEnded());
}

TEST_F(MainFrameTest, ShowsThePictureAndCountsDownInTheTitle) {
    auto frame = Show(Options());
    ASSERT_TRUE(WaitUntil([&] { return !frame->picture().isNull(); }));
    EXPECT_EQ(frame->pictureWidget()->grab().toImage().pixelColor(5, 5), QColor(Qt::red));
    // 1000 s and 1600 s after the epoch show as 00:16:40 and 00:26:40 on 01/01/1970, followed by
    // the seconds left in the countdown.
    const std::regex countdown(R"(Varurod - \[00:16:40 - 00:26:40 01/01/1970\] - \d+ сек)");
    EXPECT_TRUE(WaitUntil([&] {
        return std::regex_match(frame->windowTitle().toStdString(), countdown);
    })) << frame->windowTitle().toStdString();
}

TEST_F(MainFrameTest, TimeUnderTheMouseInTheStatusBarAndTheTip) {
    auto frame = Show(Options());
    ASSERT_TRUE(WaitUntil([&] { return frame->readoutWindow().start > 0; }));
    QWidget* picture = frame->pictureWidget();

    // Column 1 maps to the window start and column 601 to its end: 600 s over 600 columns. So x =
    // 301 reads 1300 s, which is 00:21:40.00.
    MouseMove(picture, {301, 20}, Qt::NoButton);
    EXPECT_EQ(frame->paneText(0), QStringLiteral("00:16:40.00 01/01/1970"));
    EXPECT_EQ(frame->paneText(1), QStringLiteral("00:21:40.00 01/01/1970"));
    EXPECT_EQ(frame->paneText(2), QStringLiteral("00:26:40.00 01/01/1970"));
    EXPECT_EQ(frame->tip(), nullptr);  // no button held

    // Pressing the left button creates the tip at once, with the time of the pressed column,
    // before any move.
    QTest::mousePress(picture, Qt::LeftButton, {}, {1, 20});
    ASSERT_NE(frame->tip(), nullptr);
    EXPECT_EQ(frame->tip()->text(), QStringLiteral("00:16:40.00 01/01/1970"));

    // The tip follows the mouse and says what pane 1 says.
    MouseMove(picture, {601, 30}, Qt::LeftButton);
    ASSERT_NE(frame->tip(), nullptr);
    EXPECT_EQ(frame->tip()->text(), QStringLiteral("00:26:40.00 01/01/1970"));
    EXPECT_EQ(frame->tip()->text(), frame->paneText(1));
    EXPECT_TRUE(frame->tip()->isVisible());
    // The tip is placed to the right of the cursor in global coordinates, so it does not cover the
    // point being read.
    EXPECT_GT(frame->tip()->pos().x(), picture->mapToGlobal(QPoint(601, 30)).x());

    QTest::mouseRelease(picture, Qt::LeftButton, {}, {601, 30});
    EXPECT_EQ(frame->tip(), nullptr);

    // The right button shows it as well.
    QTest::mousePress(picture, Qt::RightButton, {}, {301, 20});
    ASSERT_NE(frame->tip(), nullptr);
    QTest::mouseRelease(picture, Qt::RightButton, {}, {301, 20});
    EXPECT_EQ(frame->tip(), nullptr);
}

TEST_F(MainFrameTest, TipGoesWhenTheCursorLeavesTheWindow) {
    auto frame = Show(Options());
    ASSERT_TRUE(WaitUntil([&] { return frame->readoutWindow().start > 0; }));
    // The real cursor is moved as well as sending the press, because the frame checks the global
    // cursor position to decide whether the mouse has left.
    QCursor::setPos(frame->pictureWidget()->mapToGlobal(QPoint(100, 20)));
    QTest::mousePress(frame->pictureWidget(), Qt::LeftButton, {}, {100, 20});
    ASSERT_NE(frame->tip(), nullptr);
    Pump(700ms);
    ASSERT_NE(frame->tip(), nullptr);  // still inside: the tip stays while the button is held
    // Once the cursor is moved outside the frame, the tip must go even though no release event was
    // sent.
    QCursor::setPos(frame->frameGeometry().bottomRight() + QPoint(50, 50));
    EXPECT_TRUE(WaitUntil([&] { return frame->tip() == nullptr; }));
}

TEST_F(MainFrameTest, ResizeDuringTheCountdownGivesTwoPasses) {
    FrameOptions options = Options();
    // With a 1 s tick, the 100 s countdown leaves no natural pass in reach. Any second pass must
    // therefore come from the resize.
    options.tick = 1s;  // a countdown of 100 s: the next cycle's pass comes long after the wait
    auto frame = Show(std::move(options));
    ASSERT_TRUE(WaitUntil([&] { return frame->windowTitle().endsWith(QStringLiteral(" сек")); }));
    Pump(200ms);
    const int before = passes_;
    frame->resize(640, 380);
    // A resize sets the redraw request at once, synchronously in resize, before any pass has run.
    EXPECT_TRUE(frame->redrawRequested());
    EXPECT_TRUE(WaitUntil([&] { return passes_ >= before + 2; }, 20s));
    // The new picture has the new size.
    EXPECT_TRUE(
        WaitUntil([&] { return frame->picture().width() == frame->pictureWidget()->width(); }));
}

TEST_F(MainFrameTest, NotificationFromTheEditorGivesTwoPasses) {
    QTemporaryDir sockets;
    FrameOptions options = Options();
    options.tick = 1s;  // a countdown of 100 s: the next cycle's pass comes long after the wait
    options.listen = true;
    options.listenDirectory = sockets.path().toStdString();
    auto frame = Show(std::move(options));
    ASSERT_TRUE(WaitUntil([&] { return frame->windowTitle().endsWith(QStringLiteral(" сек")); }));
    const int before = passes_;
    // NotifyAllViewers runs on another thread so that this thread can keep pumping events in
    // WaitUntil while the frame receives the message. It returns how many viewers were reached,
    // here the one frame.
    std::future<int> reached =
        std::async(std::launch::async, NotifyAllViewers, sockets.path().toStdString());
    EXPECT_TRUE(WaitUntil([&] { return passes_ >= before + 2; }, 20s));
    EXPECT_EQ(reached.get(), 1);
}

TEST_F(MainFrameTest, ConfigurationFromTheButtonAndTheShortcut) {
    auto frame = Show(Options());
    QTest::mouseClick(frame->configurationButton(), Qt::LeftButton);
    EXPECT_EQ(editorLaunches_, 1);
    // The window is activated first so the Ctrl+K key event reaches it as a shortcut. Both the
    // button and the shortcut must call launchEditor.
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get(), kWindowWait));
    QTest::keyClick(frame.get(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(editorLaunches_, 2);
}

TEST_F(MainFrameTest, ClosingDuringTheCountdownEndsTheRefreshThreadAtOnce) {
    FrameOptions options = Options();
    // A 30 s tick means that finishing within 10 s proves the stop cut the countdown short,
    // instead of waiting for the next second.
    options.tick = 30s;  // a countdown second far longer than the test waits
    auto frame = Show(std::move(options));
    ASSERT_TRUE(WaitUntil([&] { return frame->windowTitle().endsWith(QStringLiteral(" сек")); }));
    frame->close();
    EXPECT_TRUE(frame->stopRequested());
    EXPECT_TRUE(WaitUntil([&] { return frame->RefreshEnded(); }, 10s));
}

TEST_F(MainFrameTest, ClosingDuringAPassEndsTheThreadWhenThePassEnds) {
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    passGate_ = &gate;
    FrameOptions options = Options();
    options.tick = 30s;
    auto frame = Show(std::move(options));
    ASSERT_TRUE(WaitUntil([&] { return passesBegun_ == 1; }));  // the pass has begun and waits
    frame->close();
    Pump(200ms);
    // The thread stays running while the gated pass blocks, because a pass is never cut off. It
    // ends only after the release, having run that single pass.
    EXPECT_FALSE(frame->RefreshEnded());
    release.set_value();
    EXPECT_TRUE(WaitUntil([&] { return frame->RefreshEnded(); }, 10s));
    EXPECT_EQ(passes_, 1);
}

TEST_F(MainFrameTest, PassOutlivingTheWaitAtDestroyPostsNowhere) {
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    passGate_ = &gate;
    FrameOptions options = Options();
    // stopWait caps how long destruction waits for the refresh thread. Here the pass is still
    // blocked, so the frame is destroyed with the thread alive.
    options.stopWait = 50ms;
    auto frame = Show(std::move(options));
    ASSERT_TRUE(WaitUntil([&] { return passesBegun_ == 1; }));  // the pass has begun and waits
    frame.reset();                                              // gives up waiting after 50 ms
    release.set_value();
    EXPECT_TRUE(WaitUntil([&] { return passes_ == 1; }));
    // The completed pass finishes after the frame is gone. Pumping events here would reveal any
    // delivery to the destroyed window.
    Pump(200ms);  // the finished picture and title would be delivered now: nothing to deliver to
}

TEST_F(MainFrameTest, DestroyLogsTheStopLine) {
    const std::string logDir = dir_.filePath("log").toStdString();
    const std::string logSettings = dir_.filePath("log.ini").toStdString();
    // The log is set to ERROR level, yet the stop line is still expected, so it is written
    // whatever the level.
    WriteFile(logSettings, "[LOG]\r\nDIR=" + logDir + "\r\nLEVEL=ERROR\r\n");
    ASSERT_TRUE(InitLog(logSettings));
    Show(Options()).reset();
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(logDir)) {
        text += testing::ReadFile(entry.path().string());
    }
    EXPECT_NE(text.find("#[KVTVIEW] KVTView stopped... (v.20120420)#"), std::string::npos) << text;
}

TEST_F(MainFrameTest, OpensOnTheConfiguredMonitorOrTheFirst) {
    // monitorRects is filled from Qt's screens in their order, so the table's entries match
    // QGuiApplication::screens.
    RecordMonitors(monitorRects());
    ASSERT_EQ(monitorRects().Count(), QGuiApplication::screens().size());
    const QRect first = QGuiApplication::screens().front()->geometry();
    // Monitor 7 is past the screen count, so the table falls back to its first entry and the
    // window must open on the first screen.
    WriteFile(settingsPath_, "[SYSTEM]\r\nDELAY=100\r\nMONITOR=7\r\n");  // no such monitor
    CMainFrame frame(Options());
    frame.showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame, kWindowWait));
    EXPECT_TRUE(first.contains(frame.geometry().center()));
    // The chosen entry now holds the window's own rectangle.
    const QRect own = frame.frameGeometry();
    // The stored rectangle uses exclusive right and bottom edges, left + width and top + height.
    // QRect::right() is inclusive, so the edges are built by hand.
    EXPECT_EQ(
        monitorRects().RectFor(7),
        (ScreenRect{own.left(), own.top(), own.left() + own.width(), own.top() + own.height()}));
}

}  // namespace
}  // namespace kvt::viewer
