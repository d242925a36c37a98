/*
 * Finds the per-user log and runtime directories on Linux. DefaultLogDirectory reads the
 * environment through an injected lookup, or the process's own when none is given, and
 * LogDirectory uses it only when the settings lack LOG DIR. UsePrivateRuntimeDirectory exports
 * PrivateRuntimeDirectory's result as XDG_RUNTIME_DIR, so it must run before anything reads that
 * variable.
 */
#include "common/user_directories.h"

#include "common/profile.h"
#include "common/settings_keys.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace kvt {
namespace {

bool IsDirectory(const char* path) {
    struct stat info {};
    return ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

std::string HomeDirectory(const EnvLookup& lookup) {
    // HOME is used when set and non-empty; otherwise the home from the password entry of the real
    // uid, and "/" last.
    if (const char* home = lookup("HOME"); home && *home) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

}  // namespace

std::string DefaultLogDirectory(const EnvLookup& env) {
    const EnvLookup lookup = env ? env : EnvLookup([](const char* n) { return std::getenv(n); });
    std::string state;
    // The base directory specification ignores a relative value.
    if (const char* xdg = lookup("XDG_STATE_HOME"); xdg && xdg[0] == '/') {
        state = xdg;
    } else {
        state = HomeDirectory(lookup);
        // Adds a slash only when missing, so a home of "/" gives "/.local/state", not
        // "//.local/state".
        if (state.back() != '/') state += '/';
        state += ".local/state";
    }
    if (state.back() != '/') state += '/';
    return state + "kvtview/log";
}

std::string LogDirectory(const Profile& settings, bool editorRead, const EnvLookup& env) {
    if (!settings.Has(keys::LogDir.section, keys::LogDir.name)) return DefaultLogDirectory(env);
    return editorRead ? settings.EditorText(keys::LogDir) : settings.Text(keys::LogDir);
}

std::string PrivateRuntimeDirectory() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime && *runtime && IsDirectory(runtime)) {
        return runtime;
    }
    const std::string directory = "/tmp/kvtview-" + std::to_string(::getuid());
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return {};
    struct stat info {};
    // lstat rather than stat, so a symbolic link at the path fails the directory test; the owner
    // test rejects a directory another user made first.
    if (::lstat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid()) {
        return {};
    }
    return directory;
}

void UsePrivateRuntimeDirectory() {
    // A variable already set is left as is, even if it names no directory.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) return;
    const std::string directory = PrivateRuntimeDirectory();
    // Qt accepts only a directory of ours that nobody else may enter.
    if (!directory.empty() && ::chmod(directory.c_str(), 0700) == 0)
        ::setenv("XDG_RUNTIME_DIR", directory.c_str(), 1);
}

}  // namespace kvt
