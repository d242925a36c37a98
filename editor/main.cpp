// inikvtview: the settings editor of the station monitor.
//
//   inikvtview [SETTINGS-FILE]
//   inikvtview ODBC=dsn [USER=user [PASSWORD=password [DATA=dir]]]
//   inikvtview --help | --version

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/qt/qt_translations.h"
#include "common/user_directories.h"
#include "common/version.h"
#include "editor/data_source_resolution.h"
#include "editor/editor_options.h"
#include "editor/editor_state.h"
#include "editor/settings_dlg.h"

int main(int argc, char** argv) {
    // argv[0] is dropped; args is what option parsing and file naming see.
    std::vector<std::string> args(argv + 1, argv + argc);
    // Options are answered before anything needs a display.
    const kvt::editor::EditorOptions options = kvt::editor::ParseEditorOptions(args);
    // Help, Version and Refused all return here, before any QApplication exists: exit status 0 for
    // the first two and 2 for Refused.
    switch (options.mode) {
        case kvt::editor::EditorMode::Help:
            std::fputs(kvt::editor::EditorUsage().c_str(), stdout);
            return 0;
        case kvt::editor::EditorMode::Version:
            std::printf("inikvtview %s\n", kvt::kVersionText);
            return 0;
        case kvt::editor::EditorMode::Refused:
            // The error line comes first, then the usage text, all on stderr.
            std::fprintf(stderr, "inikvtview: %s\n%s", options.error.c_str(),
                         kvt::editor::EditorUsage().c_str());
            return 2;
        case kvt::editor::EditorMode::Edit:
            break;
    }

    // Runs before the QApplication is constructed.
    kvt::UsePrivateRuntimeDirectory();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("inikvtview"));
    kvt::InstallRussianQtTranslations(app);

    kvt::editor::EditorState state;
    state.settingsFile = kvt::editor::SettingsFileName(args);
    // Joins the program name and every argument with single blanks, for example "inikvtview ODBC=x
    // USER=y"; arguments that contain blanks are not quoted.
    for (int i = 0; i < argc; ++i) {
        if (i) state.commandLine += ' ';
        state.commandLine += argv[i];
    }
    // Environment lookups go through this lambda; an unset variable gives nullopt rather than an
    // empty string.
    state.systemFile =
        kvt::editor::EditorSystemFile([](const char* name) -> std::optional<std::string> {
            const char* v = std::getenv(name);
            return v ? std::optional<std::string>(v) : std::nullopt;
        });

    kvt::editor::CSettingsDlg dlg(state);
    // The exit status is 0 whatever the dialog returns.
    dlg.exec();
    return 0;
}
