/*
 * Runs the windowed viewer in the test process, in a temporary directory, while a User object
 * plays the person at the screen. User's 20 ms timer answers each modal message box and records
 * its caption and text. It also closes the main frame once its title ends in " сек". The tests
 * compare RunWindowViewer's exit code and the recorded boxes for these cases: a refusal to go on
 * without a log, a failed connection after going on, a wrong password, and a full run on a scratch
 * catalogue.
 */
#include "viewer/app/window_viewer.h"

#include <filesystem>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "scratch_catalogue.h"
#include "test_backends.h"
#include "viewer/window/startup_dialogs.h"
#include "window_test_support.h"

namespace kvt::viewer {
namespace {

using namespace std::chrono_literals;

// Plays the user during a whole viewer run: answers every message box (Yes to the log
// question when told so, else No; OK otherwise) and remembers it, and closes the main window
// once its title counts down (the first pass has run).
class User {
public:
    explicit User(bool continueWithoutLog) : continueWithoutLog_(continueWithoutLog) {
        // A QTimer fires only while an event loop runs, so Act runs during Run; the User must
        // therefore exist before Run is called.
        QObject::connect(&timer_, &QTimer::timeout, [this] { Act(); });
        timer_.start(20);
    }

    struct Box {
        std::string caption, text;
    };
    std::vector<Box> boxes;
    std::string lastTitle;

private:
    void Act() {
        // An open message box is answered first and ends this tick, so a frame is closed only when
        // no box is open. Ok is pressed where the box has one; otherwise the configured Yes or No
        // is pressed.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes.push_back({box->windowTitle().toStdString(), box->text().toStdString()});
            QAbstractButton* answer = box->button(QMessageBox::Ok);
            if (!answer)
                answer = box->button(continueWithoutLog_ ? QMessageBox::Yes : QMessageBox::No);
            answer->click();
            return;
        }
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!dynamic_cast<CMainFrame*>(window) || !window->isVisible()) continue;
            // lastTitle keeps the title of the last visible frame seen, for checks after the run
            // ends.
            lastTitle = window->windowTitle().toStdString();
            if (window->windowTitle().endsWith(QStringLiteral(" сек"))) window->close();
        }
    }

    bool continueWithoutLog_;
    QTimer timer_;
};

// A viewer installed in a private directory: its kvtview.ini there serves both as the view
// settings and as the connection file beside the executable; no KVT or WINDIR.
class WindowModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // QTemporaryDir removes the directory and everything in it when the fixture is destroyed.
        ASSERT_TRUE(dir_.isValid());
        root_ = dir_.path().toStdString();
        settings_ = root_ + "/kvtview.ini";
    }

    // Runs the viewer while a User (made by the caller beforehand) answers it.
    int Run(const std::vector<std::string>& extraArgs) {
        // The environment lookup answers null for every name, so the viewer sees no KVT or WINDIR;
        // the executable path lies beside the kvtview.ini that serves as the connection file.
        ViewerSession session(settings_, root_ + "/kvtview",
                              [](const char*) -> const char* { return nullptr; });
        std::vector<std::string> args{root_ + "/kvtview"};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        FrameOptions options;
        // Short waits let the first pass run, and the title count down, soon after start; listen
        // is turned off.
        options.initialWait = 10ms;
        options.tick = 50ms;
        options.listen = false;
        return RunWindowViewer(session, args, MessageBoxStartupUi(), options);
    }

    std::string LogText() const {
        std::string text;
        // directory_iterator throws when root_/log is missing, so this is called only in tests
        // that created the log directory.
        for (const auto& entry : std::filesystem::directory_iterator(root_ + "/log")) {
            text += testing::ReadFile(entry.path().string());
        }
        return text;
    }

    QTemporaryDir dir_;
    std::string root_;
    std::string settings_;
};

TEST_F(WindowModeTest, NoToTheLogQuestionEndsBeforeAnyDatabaseAccess) {
    // A plain file where the log directory's parent should be makes creating the log directory
    // fail, which brings up the log question.
    testing::WriteFile(root_ + "/not-a-directory", "");
    testing::WriteFile(settings_, "[LOG]\r\nDIR=" + root_ +
                                      "/not-a-directory/log\r\n"
                                      "[DATABASE]\r\nODBC=kvt_no_such_source\r\n");
    User user(/*continueWithoutLog=*/false);
    // Answering No ends the run with exit code 1.
    EXPECT_EQ(Run({}), 1);
    // Only the question: a connection attempt would have shown its error box as well.
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes[0].caption, "LOG-file warning");
    EXPECT_EQ(user.boxes[0].text, "Couldn't find (create) LOG directory (" + root_ +
                                      "/not-a-directory/log).\nDo you want to continue "
                                      "application without LOG-file?");
}

TEST_F(WindowModeTest, YesGoesOnAndAFailedConnectionEndsWithItsError) {
    testing::WriteFile(root_ + "/not-a-directory", "");
    testing::WriteFile(settings_, "[LOG]\r\nDIR=" + root_ +
                                      "/not-a-directory/log\r\n"
                                      "[DATABASE]\r\nODBC=kvt_no_such_source\r\n");
    test::PrepareOdbcEnvironment();  // no data source of the machine answers
    User user(/*continueWithoutLog=*/true);
    EXPECT_EQ(Run({}), 1);
    // Box 0 is the log question, answered Yes; box 1 is the connection error that ends the run
    // with code 1.
    ASSERT_EQ(user.boxes.size(), 2u);
    EXPECT_EQ(user.boxes[1].caption, "Database connection");
    EXPECT_EQ(user.boxes[1].text,
              "Couldn't connect to database: kvt_no_such_source.\nProgam terminated");
}

TEST_F(WindowModeTest, WrongPasswordShowsTheConnectionErrorAndExits) {
    const std::optional<test::Backend> server = test::FindBackend(test::BackendKind::PostgreSQL);
    // Skipped, not failed, when no PostgreSQL test server is found.
    if (!server) GTEST_SKIP() << "no PostgreSQL test server";
    std::filesystem::create_directory(root_ + "/log");
    testing::WriteFile(settings_, "[LOG]\r\nDIR=" + root_ + "/log\r\n");
    User user(false);
    EXPECT_EQ(
        Run({"ODBC=" + server->dsn, "USER=" + server->user, "PASSWORD=wrong" + server->password}),
        1);
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes[0].caption, "Database connection");
    EXPECT_EQ(user.boxes[0].text,
              "Couldn't connect to database: " + server->dsn + ".\nProgam terminated");
    EXPECT_NE(LogText().find("Couldn't connect to database: " + server->dsn), std::string::npos);
}

TEST_F(WindowModeTest, WindowRunsOnACatalogueUntilClosedAndNamesTheCommandLineOnlyWhenGiven) {
    test::ScratchCatalogue catalogue;
    // Runs twice, without and then with a command-line argument. The log directory is emptied each
    // time, so "Command line: " is looked for in this run's log only.
    for (bool withArguments : {false, true}) {
        SCOPED_TRACE(withArguments);
        std::filesystem::remove_all(root_ + "/log");
        std::filesystem::create_directory(root_ + "/log");
        testing::WriteFile(settings_,
                           "[SYSTEM]\r\nN#=1\r\nNSEC#=600\r\nDELAY=100\r\n"
                           "[LOG]\r\nDIR=" +
                               root_ +
                               "/log\r\n"
                               "[DATABASE]\r\nODBC=" +
                               catalogue.backend().dsn +
                               "\r\n"
                               "[DATA]\r\nDIR=" +
                               catalogue.backend().dataDir +
                               "\r\n"
                               "[STA0]\r\nNAME=ARU\r\nCH=BHZ\r\n");
        User user(false);
        const std::vector<std::string> args =
            withArguments ? std::vector<std::string>{"ODBC=" + catalogue.backend().dsn}
                          : std::vector<std::string>{};
        // Exit code 0 with no boxes means the frame counted down and was closed by User; the log
        // must then hold the stop line.
        EXPECT_EQ(Run(args), 0);
        EXPECT_TRUE(user.boxes.empty());
        EXPECT_NE(user.lastTitle.find(" сек"), std::string::npos) << user.lastTitle;
        const std::string log = LogText();
        EXPECT_EQ(log.find("Command line: ") != std::string::npos, withArguments) << log;
        EXPECT_NE(log.find("KVTView stopped... (v.20120420)"), std::string::npos) << log;
    }
}

}  // namespace
}  // namespace kvt::viewer
