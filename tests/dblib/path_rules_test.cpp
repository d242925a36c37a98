// The pure rules that keep data files inside the data directory: which codes
// can be part of a file name, and which paths lie below a directory.
#include "dblib/path_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each case gives a code, whether an empty code is allowed, and whether the code is usable. The
// empty code appears twice and differs only in that flag, while the tab case shows that the flag
// does not excuse a control character.
TEST(PathRules, CodesThatCanNameAFile) {
    struct Case {
        const char* reason;
        std::string code;
        bool mayBeEmpty;
        bool usable;
    };
    // The NUL case is built with an explicit length of 3, because a plain literal would end at the
    // NUL and test only "A".
    const Case cases[] = {
        {"a plain station code", "ARU", false, true},
        {"digits and letters, as channel codes are", "BHZ01", false, true},
        {"a location code of two question marks is a value", "??", false, true},
        {"one dot is a plain character", "A.B", false, true},
        {"an empty location code means none", "", true, true},
        {"an empty station would put the file at the root", "", false, false},
        {"a slash would make a directory", "A/B", false, false},
        {"a backslash is a separator for Windows writers", "A\\B", false, false},
        {"two dots climb out of the directory", "..", false, false},
        {"two dots inside a code", "A..B", false, false},
        {"a NUL cuts the name", std::string("A\0B", 3), false, false},
        {"a newline is a control character", "A\nB", false, false},
        {"a tab is a control character", "\t", true, false},
        {"DEL is a control character", "A\x7f", false, false},
        {"bytes of UTF-8 letters are fine", "\xd0\x90\xd0\x91", false, true},
    };
    for (const Case& c : cases) {
        // The trace attaches the case's reason to any failure, so a failing row inside the loop is
        // named.
        SCOPED_TRACE(c.reason);
        // Only whether CodeProblem reports a problem is checked: a null result means usable, and
        // the text of the problem is not compared.
        EXPECT_EQ(c.usable, kvt::CodeProblem(c.code, c.mayBeEmpty) == nullptr);
    }
}

// The cases show that ".." is dropped at the root, so "/../../etc/passwd" becomes "/etc/passwd",
// but kept in a relative path where nothing lies before it to remove.
TEST(PathRules, LexicallyNormal) {
    struct Case {
        const char* reason;
        const char* path;
        const char* normal;
    };
    const Case cases[] = {
        {"a plain path stays", "/data/STA/10/f", "/data/STA/10/f"},
        {"double and trailing slashes go", "//data///STA/", "/data/STA"},
        {"a dot is dropped", "/data/./STA", "/data/STA"},
        {"two dots take the component before", "/data/STA/../x", "/data/x"},
        {"nothing is above the root", "/../../etc/passwd", "/etc/passwd"},
        {"a relative path keeps two dots it cannot resolve", "../x/./y", "../x/y"},
        {"the root stays the root", "/", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(c.normal, kvt::LexicallyNormal(c.path));
    }
}

// Below means strictly below, compared by whole components. "/data2/f.dat" shares the text "/data"
// yet is not below "/data", "/data/" is the directory itself, and "/data/STA/../f.dat" counts
// because its two dots stay inside.
TEST(PathRules, PathIsBelow) {
    struct Case {
        const char* reason;
        const char* dir;
        const char* path;
        bool below;
    };
    // A relative path or a relative directory is expected to give false, so a true answer needs
    // both arguments absolute.
    const Case cases[] = {
        {"a file in the directory", "/data", "/data/f.dat", true},
        {"a file two levels down", "/data/", "/data/STA/10/f.dat", true},
        {"the directory itself is not a file in it", "/data", "/data", false},
        {"the directory with a slash is still itself", "/data", "/data/", false},
        {"a sibling that shares the prefix", "/data", "/data2/f.dat", false},
        {"two dots climb out", "/data", "/data/../etc/passwd", false},
        {"two dots that stay inside", "/data", "/data/STA/../f.dat", true},
        {"an absolute path elsewhere", "/data", "/etc/passwd", false},
        {"a relative path is never taken as below", "/data", "data/f.dat", false},
        {"a relative directory is never a base", "data", "/data/f.dat", false},
        {"case matters on Linux", "/data", "/DATA/f.dat", false},
        {"everything is below the root but the root", "/", "/etc/passwd", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(c.below, kvt::PathIsBelow(c.dir, c.path));
    }
}

}  // namespace
