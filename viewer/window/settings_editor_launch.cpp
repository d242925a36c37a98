/*
 * Starts the settings editor as a child process and, once it exits, tells every running viewer to
 * redraw. CurrentEditorLaunchPlaces collects the executable path, working directory, PATH and
 * socket directory. StartSettingsEditor finds the program, spawns it with the settings file name
 * as its only argument, and hands its process id to a detached waiter thread. LaunchSettingsEditor
 * wraps these steps and shows a warning box when the start fails.
 */
#include "viewer/window/settings_editor_launch.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <QMessageBox>

#include "viewer/window/editor_program.h"
#include "viewer/window/viewer_notification.h"

extern char** environ;

namespace kvt::viewer {

EditorLaunchPlaces CurrentEditorLaunchPlaces() {
    EditorLaunchPlaces places;
    std::error_code error;
    // The error_code overloads do not throw; on failure they return an empty path, so a field may
    // come back empty.
    places.executablePath = std::filesystem::read_symlink("/proc/self/exe", error).string();
    places.currentDirectory = std::filesystem::current_path(error).string();
    if (const char* path = std::getenv("PATH")) places.searchPath = path;
    places.notificationDirectory = NotificationDirectory();
    return places;
}

pid_t StartSettingsEditor(const EditorLaunchPlaces& places) {
    const std::string ownDirectory =
        std::filesystem::path(places.executablePath).parent_path().string();
    const std::string program = FindEditorProgram(
        ownDirectory, places.currentDirectory, places.searchPath, [](const std::string& path) {
            std::error_code error;
            // A candidate must be a regular file that this process may execute; is_regular_file
            // follows symlinks.
            return std::filesystem::is_regular_file(path, error) &&
                   ::access(path.c_str(), X_OK) == 0;
        });
    if (program.empty()) return -1;

    const std::string settingsFile = EditorSettingsFileName(places.executablePath);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(settingsFile.c_str()),
                    nullptr};
    pid_t pid = -1;
    // With no file actions or attributes, the child inherits the working directory and the
    // environment. A nonzero return means no child exists, so no waiter is started.
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;

    // The thread is detached because the waiter blocks until the editor exits. std::thread copies
    // its arguments, so the directory string outlives `places`.
    std::thread(EditorWaitThread, pid, places.notificationDirectory).detach();
    return pid;
}

void EditorWaitThread(pid_t pid, std::string notificationDirectory) {
    int status = 0;
    // The wait is retried only when a signal interrupts it. Any other outcome, success or failure,
    // goes on to notify the viewers.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    NotifyAllViewers(notificationDirectory);
}

void LaunchSettingsEditor(QWidget* parent) {
    LaunchSettingsEditor(parent, CurrentEditorLaunchPlaces());
}

void LaunchSettingsEditor(QWidget* parent, const EditorLaunchPlaces& places) {
    if (StartSettingsEditor(places) < 0) {
        QMessageBox::warning(parent, QStringLiteral("Varurod"),
                             QString::fromUtf8(kEditorMissingText), QMessageBox::Ok);
    }
}

}  // namespace kvt::viewer
