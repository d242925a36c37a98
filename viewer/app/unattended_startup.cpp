#include "viewer/app/unattended_startup.h"

#include <cstdio>

namespace kvt::viewer {

void PrintToStderr(const std::string& caption, const std::string& text) {
    std::fprintf(stderr, "kvtview: %s: %s\n", caption.c_str(), text.c_str());
}

StartupUi UnattendedStartupUi() {
    StartupUi ui;
    // Nobody is there to answer: the program's work is still worth doing without a log.
    ui.askYesNo = [](const std::string& text, const std::string& caption) {
        PrintToStderr(caption, text + " -> continuing without LOG-file");
        return true;
    };
    ui.showError = [](const std::string& text, const std::string& caption) {
        PrintToStderr(caption, text);
    };
    ui.showInfo = [](const std::string& text, const std::string& caption) {
        PrintToStderr(caption, text);
    };
    return ui;
}

}  // namespace kvt::viewer
