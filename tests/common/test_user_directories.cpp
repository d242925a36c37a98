// Where the programs keep their per-user files on Linux.
#include "common/user_directories.h"

#include "common/profile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>

namespace {

TEST(DefaultLogDirectory, StateHomeOfTheUser) {
    struct Row {
        std::map<std::string, std::string> env;
        const char* expected;
        const char* why;
    } rows[] = {
        {{{"XDG_STATE_HOME", "/var/state"}, {"HOME", "/home/op"}},
         "/var/state/kvtview/log",
         "XDG_STATE_HOME wins"},
        {{{"XDG_STATE_HOME", "/var/state/"}}, "/var/state/kvtview/log", "trailing slash"},
        {{{"HOME", "/home/op"}}, "/home/op/.local/state/kvtview/log", "its default below HOME"},
        {{{"XDG_STATE_HOME", "rel/state"}, {"HOME", "/home/op"}},
         "/home/op/.local/state/kvtview/log",
         "a relative XDG_STATE_HOME is ignored"},
        {{{"XDG_STATE_HOME", ""}, {"HOME", "/home/op/"}},
         "/home/op/.local/state/kvtview/log",
         "an empty one too"},
    };
    // XDG_STATE_HOME is used only when it is non-empty and absolute; otherwise the path is built
    // below HOME. A trailing slash on either one does not double the separator.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        // The lookup returns nullptr for a name absent from the row, as getenv does for an unset
        // variable. The c_str pointers stay valid while the row exists.
        const kvt::EnvLookup env = [&r](const char* name) -> const char* {
            auto it = r.env.find(name);
            return it == r.env.end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(kvt::DefaultLogDirectory(env), r.expected);
    }
}

TEST(LogDirectory, WindowsDefaultsMeanTheStateDirectory) {
    // Only HOME is set, so each default below falls back to the state directory under HOME.
    const kvt::EnvLookup env = [](const char* name) -> const char* {
        return std::string(name) == "HOME" ? "/home/op" : nullptr;
    };
    const struct {
        const char* file;
        bool editor;
        const char* expected;
        const char* why;
    } rows[] = {
        {"", false, "/home/op/.local/state/kvtview/log", "viewer, no LOG DIR (not D:/LOG)"},
        {"", true, "/home/op/.local/state/kvtview/log", "editor, no LOG DIR (not d:\\log)"},
        {"[LOG]\nLEVEL=debug\n", false, "/home/op/.local/state/kvtview/log", "only LEVEL given"},
        {"[LOG]\nDIR=/srv/log\n", false, "/srv/log", "a DIR written in the file is used"},
        {"[LOG]\nDIR=D:/LOG\n", false, "D:/LOG", "even one naming a drive"},
        {"[LOG]\nDIR=\n", false, "", "and an empty one"},
    };
    // The built-in Windows log paths of the viewer and the editor are not used. Only a DIR written
    // in the [LOG] section overrides the default, and it comes back as written, even when empty.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(kvt::LogDirectory(kvt::Profile::FromText(r.file), r.editor, env), r.expected);
    }
}

TEST(PrivateRuntimeDirectory, SetWhenMissingWithModeForOurUserOnly) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // The value is copied before unsetenv, since the pointer from getenv need not stay valid once
    // the environment changes. The environment is process-wide, so it is put back at the end.
    const std::string restore = saved ? saved : "";
    ::unsetenv("XDG_RUNTIME_DIR");
    kvt::UsePrivateRuntimeDirectory();
    const char* now = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(std::string(now), "/tmp/kvtview-" + std::to_string(::getuid()));
    struct stat info {};
    ASSERT_EQ(::stat(now, &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The directory must be private: mode 0700 and owned by the current user.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::getuid());

    // A runtime directory the session already has is left alone.
    ::setenv("XDG_RUNTIME_DIR", "/run/user/elsewhere", 1);
    kvt::UsePrivateRuntimeDirectory();
    EXPECT_STREQ(std::getenv("XDG_RUNTIME_DIR"), "/run/user/elsewhere");

    if (saved)
        ::setenv("XDG_RUNTIME_DIR", restore.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
