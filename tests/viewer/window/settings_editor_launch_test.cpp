/*
 * Tests launching the settings editor. StartSettingsEditor looks for an executable inikvtview
 * beside the viewer, in the current directory or on the search path. It returns a positive value
 * when the editor starts and -1 when none is found, and when the editor exits, every listening
 * viewer is told to redraw. LaunchSettingsEditor also shows a warning box in the missing case.
 */
#include "viewer/window/settings_editor_launch.h"

#include <sys/stat.h>

#include <filesystem>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include "viewer/window/viewer_notification.h"
#include "window_test_support.h"

namespace kvt::viewer {
namespace {

using namespace std::chrono_literals;
using testing::WaitUntil;

// Places for a launch from a viewer installed as <dir>/bin/viewer2.bin, with a stand-in editor
// that records its arguments and working directory and exits at once.
class EditorLaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        root_ = dir_.path().toStdString();
        // /empty holds no editor, so searching the path finds nothing until a test installs one
        // there.
        for (const char* sub : {"/bin", "/cwd", "/sockets", "/empty"}) {
            std::filesystem::create_directory(root_ + sub);
        }
        places_.executablePath = root_ + "/bin/viewer2.bin";
        places_.currentDirectory = root_ + "/cwd";
        places_.searchPath = root_ + "/empty";
        places_.notificationDirectory = root_ + "/sockets";
    }

    void InstallEditor(const std::string& directory) {
        // The script writes its arguments and then its working directory into editor-args under
        // the temporary root, so a test can check both once it has exited.
        const std::string path = directory + "/inikvtview";
        testing::WriteFile(path, "#!/bin/sh\necho \"$@\" > \"" + root_ +
                                     "/editor-args\"\npwd >> \"" + root_ + "/editor-args\"\n");
        ::chmod(path.c_str(), 0755);
    }

    QTemporaryDir dir_;
    std::string root_;
    EditorLaunchPlaces places_;
};

TEST_F(EditorLaunchTest, EditorEndTellsEveryRunningViewerToRedraw) {
    InstallEditor(root_ + "/bin");
    int heardA = 0, heardB = 0;
    NotificationListener a([&] { ++heardA; });
    NotificationListener b([&] { ++heardB; });
    ASSERT_TRUE(a.Listen(places_.notificationDirectory, "kvtview-201"));
    ASSERT_TRUE(b.Listen(places_.notificationDirectory, "kvtview-202"));

    // Both listeners exist before the launch, so their sockets are already in place when the
    // editor ends and the notification goes out.
    ASSERT_GT(StartSettingsEditor(places_), 0);
    EXPECT_TRUE(WaitUntil([&] { return heardA == 1 && heardB == 1; }));
    // The editor got the settings file named after the viewer's executable, and ran in the
    // viewer's working directory.
    EXPECT_EQ(testing::ReadFile(root_ + "/editor-args"),
              "viewer2.ini\n" + std::filesystem::current_path().string() + "\n");
}

TEST_F(EditorLaunchTest, EditorIsFoundInTheCurrentDirectoryAndOnThePath) {
    for (const char* where : {"/cwd", "/empty"}) {
        SCOPED_TRACE(where);
        // Both places are cleared on each round so that only the one being tried holds an editor.
        // The old editor-args is removed so that WaitUntil waits for this run's output.
        std::filesystem::remove_all(root_ + "/cwd/inikvtview");
        std::filesystem::remove_all(root_ + "/empty/inikvtview");
        InstallEditor(root_ + where);
        std::filesystem::remove(root_ + "/editor-args");
        ASSERT_GT(StartSettingsEditor(places_), 0);
        EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(root_ + "/editor-args"); }));
    }
}

TEST_F(EditorLaunchTest, MissingEditorGivesTheWarningAndNoWaiter) {
    int heard = 0;
    NotificationListener listener([&] { ++heard; });
    ASSERT_TRUE(listener.Listen(places_.notificationDirectory, "kvtview-203"));
    EXPECT_EQ(StartSettingsEditor(places_), -1);

    QString shown;
    // The box is modal and blocks inside LaunchSettingsEditor, so a zero-delay timer queued before
    // the call reads its text and accepts it from the dialog's event loop.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->accept();
        }
    });
    LaunchSettingsEditor(nullptr, places_);
    EXPECT_EQ(shown, QStringLiteral("Не удалось обнаружить файл inikvtview"));
    // Turning the event loop for a while gives any stray notification time to arrive before the
    // count is checked.
    testing::Pump(300ms);
    EXPECT_EQ(heard, 0);  // nothing was started, so nobody is told to redraw
}

TEST_F(EditorLaunchTest, AFileThatIsNotExecutableIsNotAnEditor) {
    testing::WriteFile(root_ + "/bin/inikvtview", "not a program");
    ::chmod((root_ + "/bin/inikvtview").c_str(), 0644);
    EXPECT_EQ(StartSettingsEditor(places_), -1);
}

}  // namespace
}  // namespace kvt::viewer
