/*
 * Checks how the viewer's connection settings are gathered: parsing its arguments, hiding
 * passwords in the logged command line, placing kvtview.ini beside the program, finding kvt.ini,
 * and choosing each value and its recorded source from the command line, the files or the built-in
 * defaults. Table tests run each row under SCOPED_TRACE so that a failure names its row. The
 * Connection fixture gives each test its own directory tree in the temp directory and a fake
 * environment read through a lambda. Rows delete and rewrite their files before every Make,
 * because the constructor already looks at which files exist.
 */
#include "common/connection_settings.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Each row gives the arguments, the expected odbc, user, password, dataDir, useTend and updTend,
// and why. KEY= prefixes match in any case and keep everything after the first '=', blanks
// included. An empty value is ignored and clears nothing. use_tend needs a leading dash or slash
// and may run on, while upd_tend must be the whole argument, with or without one.
TEST(ViewerArguments, Grammar) {
    struct Row {
        Args args;
        kvt::ViewerArguments want;
        const char* why;
    } rows[] = {
        {{}, {}, "nothing given"},
        {{"ODBC=Main", "USER=op", "PASSWORD=p=w", "DATA=D:\\Data"},
         {"Main", "op", "p=w", "D:\\Data", false, false},
         "all four values, '=' inside a value"},
        {{"odbc=Main"}, {"Main", "", "", "", false, false}, "prefix in any case, value keeps case"},
        {{"ODBC=", "uSeR="}, {}, "empty values count as not given"},
        {{"ODBC=A", "ODBC=B"}, {"B", "", "", "", false, false}, "a later argument replaces"},
        {{"ODBC=A", "ODBC="}, {"A", "", "", "", false, false}, "a later empty one does not"},
        {{"/USE_TEND"}, {"", "", "", "", true, false}, "/use_tend in capitals"},
        {{"-use_tendency"}, {"", "", "", "", true, false}, "-use_tend with more behind it"},
        {{"use_tend"}, {}, "use_tend without dash or slash does nothing"},
        {{"/use_ten"}, {}, "too short"},
        {{"upd_tend"}, {"", "", "", "", false, true}, "upd_tend"},
        {{"-UPD_TEND"}, {"", "", "", "", false, true}, "-upd_tend in capitals"},
        {{"/upd_tend"}, {"", "", "", "", false, true}, "/upd_tend"},
        {{"upd_tendx"}, {}, "upd_tend must be the whole argument"},
        {{"--snapshot", "x.png", "ODBCX", "PASSWORD"}, {}, "other forms are ignored"},
        {{"USER= spaced value "}, {"", " spaced value ", "", "", false, false}, "value kept as is"},
    };
    // Fields are compared one at a time so that a failure names the field that differs.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        const kvt::ViewerArguments a = kvt::ParseViewerArguments(r.args);
        EXPECT_EQ(a.odbc, r.want.odbc);
        EXPECT_EQ(a.user, r.want.user);
        EXPECT_EQ(a.password, r.want.password);
        EXPECT_EQ(a.dataDir, r.want.dataDir);
        EXPECT_EQ(a.useTend, r.want.useTend);
        EXPECT_EQ(a.updTend, r.want.updTend);
    }
}

// Every PASSWORD= argument with a value, in any case, gets *** whether or not it supplied the
// password. An argument equal to the whole password becomes ***, and arguments holding blanks are
// quoted. The row with password "use" keeps /use_tend, since only whole matches are hidden.
TEST(CommandLineLogText, HidesEveryPassword) {
    struct Row {
        Args args;
        const char* password;
        const char* want;
        const char* why;
    } rows[] = {
        {{"kvtview", "ODBC=Main", "USER=op"},
         "",
         "kvtview ODBC=Main USER=op",
         "no password: as given"},
        {{"kvtview", "PASSWORD=s3cret"}, "s3cret", "kvtview PASSWORD=***", "the value is hidden"},
        {{"kvtview", "password=s3cret"},
         "",
         "kvtview password=***",
         "prefix in any case, hidden even when it was not the one used"},
        {{"kvtview", "PASSWORD=two words"},
         "two words",
         "kvtview PASSWORD=***",
         "a value with blanks leaves no part behind"},
        {{"kvtview", "PASSWORD="}, "", "kvtview PASSWORD=", "an empty value has nothing to hide"},
        {{"kvtview", "PASSWORD=a", "PASSWORD=b"},
         "b",
         "kvtview PASSWORD=*** PASSWORD=***",
         "every one, not only the last"},
        {{"kvtview", "s3cret", "USER=op"},
         "s3cret",
         "kvtview *** USER=op",
         "the password as a loose argument"},
        {{"kvtview", "/use_tend", "DATA=/d d"},
         "use",
         "kvtview /use_tend \"DATA=/d d\"",
         "only whole arguments equal to the password; blanks quoted"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        // The program name is the first argument and is logged as it stands.
        EXPECT_EQ(r.want, kvt::CommandLineLogText(r.args, r.password));
    }
}

// The directory part of the program path is joined with the given file name, with backslashes
// turned into slashes. The program's own name, such as KVTVIEW.EXE, is dropped, and without any
// directory only the bare name remains.
TEST(ConnectionFilePath, BesideTheProgram) {
    struct Row {
        const char* program;
        const char* want;
        const char* why;
    } rows[] = {
        {"/opt/kvt/bin/kvtview", "/opt/kvt/bin/kvtview.ini", "absolute path"},
        {"./kvtview", "./kvtview.ini", "relative path"},
        {"kvtview", "kvtview.ini", "no separator: current directory"},
        {"C:\\KVT\\KVTVIEW.EXE", "C:/KVT/kvtview.ini", "backslashes turned into slashes"},
        {"", "kvtview.ini", "empty program path"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(kvt::ConnectionFilePath("kvtview.ini", r.program), r.want);
    }
}

// Files of a test: bin/ holds the program's kvtview.ini, work/ is the
// current directory with the view settings file, kvt/ and win/ may hold a
// kvt.ini.
class Connection : public ::testing::Test {
protected:
    // The same per-test tree as the report tests: named by process id and test name, and cleared
    // before and after.
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("kvt_connection_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        for (const char* d : {"bin", "work", "kvt", "win"}) fs::create_directories(root_ / d);
    }
    void TearDown() override { fs::remove_all(root_); }

    void Write(const fs::path& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    // env_ outlives the call because the lookup returns pointers into it. Each call replaces it,
    // and every test uses one settings object before making the next.
    kvt::ConnectionSettings Make(std::map<std::string, std::string> env) {
        env_ = std::move(env);
        return kvt::ConnectionSettings(
            "kvtview.ini", (root_ / "bin" / "kvtview").string(),
            [this](const char* name) -> const char* {
                auto it = env_.find(name);
                return it == env_.end() ? nullptr : it->second.c_str();
            },
            (root_ / "work" / "kvtview.ini").string());
    }
    std::string Dir(const char* d) const { return (root_ / d).string(); }

    fs::path root_;
    std::map<std::string, std::string> env_;
};

TEST_F(Connection, SystemFileLocation) {
    // Nothing set: /etc.
    EXPECT_EQ(Make({}).systemFile, "/etc/kvt.ini");
    // WINDIR, with or without a trailing backslash, no existence check.
    EXPECT_EQ(Make({{"WINDIR", Dir("win")}}).systemFile, Dir("win") + "/kvt.ini");
    EXPECT_EQ(Make({{"WINDIR", "C:\\WINDOWS\\"}}).systemFile, "C:/WINDOWS/kvt.ini");
    // KVT without a kvt.ini: no system file at all, WINDIR not consulted.
    EXPECT_EQ(Make({{"KVT", Dir("kvt")}, {"WINDIR", Dir("win")}}).systemFile, "");
    // Once kvt/kvt.ini exists, even holding only an empty section, the same environment picks it
    // over WINDIR.
    Write(root_ / "kvt" / "kvt.ini", "[DATABASE]\n");
    EXPECT_EQ(Make({{"KVT", Dir("kvt")}, {"WINDIR", Dir("win")}}).systemFile,
              Dir("kvt") + "/kvt.ini");
    // No kvtview.ini beside the program: the one in the current directory.
    EXPECT_EQ(Make({}).programFile, Dir("bin") + "/kvtview.ini");
    EXPECT_EQ(Make({}).connectionFile, Dir("work") + "/kvtview.ini");
    // An empty file is enough, because existence, not content, makes it the connection file.
    Write(root_ / "bin" / "kvtview.ini", "");
    EXPECT_EQ(Make({}).connectionFile, Dir("bin") + "/kvtview.ini");
    // Without a view settings file named, it is kvtview.ini of the current directory.
    EXPECT_EQ(kvt::ConnectionSettings("kvtview.ini", "kvtview").viewFile, "./kvtview.ini");
}

// Each value is resolved on its own, in this order: command line, connection file, kvt.ini,
// built-in default; an empty value falls through to the next. In the second row the connection
// file supplies ODBC, USER and DIR, so only PASSWORD comes from kvt.ini, and DIR's backslash
// becomes a slash. USE_TEND is a number: 0 in the connection file decides off and above 0 decides
// on, while -1, empty or absent defers to kvt.ini. Arguments can only turn flags on.
TEST_F(Connection, Resolution) {
    struct Row {
        std::optional<std::string> connection;  // bin/kvtview.ini
        std::optional<std::string> system;      // win/kvt.ini (through WINDIR)
        Args args;
        kvt::ConnectionValues want;
        const char* why;
    } rows[] = {
        {std::nullopt,
         std::nullopt,
         {},
         {"KVT", "KVT", "QMZ", "D:/DATA", false, false},
         "no files, no arguments: built-in defaults"},
        {"[DATABASE]\nODBC=Local\nUSER=u1\n[DATA]\nDIR=C:\\d1\n",
         "[DATABASE]\nODBC=Sys\nUSER=u2\nPASSWORD=p2\n[DATA]\nDIR=/d2\n",
         {},
         {"Local", "u1", "p2", "C:/d1", false, false},
         "connection file first, each value on its own, system file for the rest"},
        {"[DATABASE]\nODBC=Local\n",
         std::nullopt,
         {"ODBC=", "odbc=Cmd", "DATA=/cmd\\d"},
         {"Cmd", "KVT", "QMZ", "/cmd/d", false, false},
         "command line wins; slashes in DATA"},
        {"[DATABASE]\nODBC=Local\n",
         std::nullopt,
         {"ODBC="},
         {"Local", "KVT", "QMZ", "D:/DATA", false, false},
         "an empty ODBC= leaves the data source to the files"},
        {"[DATABASE]\nODBC=\n",
         "[DATABASE]\nODBC=Sys\n",
         {},
         {"Sys", "KVT", "QMZ", "D:/DATA", false, false},
         "an empty value in the connection file falls back to kvt.ini"},
        {"[DATABASE]\nUSE_TEND=0\n",
         "[DATABASE]\nUSE_TEND=1\n",
         {},
         {"KVT", "KVT", "QMZ", "D:/DATA", false, false},
         "USE_TEND=0 in the connection file wins over kvt.ini"},
        {"[DATABASE]\nUSE_TEND=-1\n",
         "[DATABASE]\nUSE_TEND=1\n",
         {},
         {"KVT", "KVT", "QMZ", "D:/DATA", true, false},
         "-1 leaves the decision to kvt.ini"},
        {"[DATABASE]\nUSE_TEND=\n",
         "[DATABASE]\nUSE_TEND=1\n",
         {},
         {"KVT", "KVT", "QMZ", "D:/DATA", true, false},
         "an empty USE_TEND leaves the decision to kvt.ini"},
        {std::nullopt,
         "[DATABASE]\nUSE_TEND=2\n",
         {},
         {"KVT", "KVT", "QMZ", "D:/DATA", true, false},
         "an absent USE_TEND leaves the decision to kvt.ini"},
        {"[DATABASE]\nUSE_TEND=5\n",
         std::nullopt,
         {},
         {"KVT", "KVT", "QMZ", "D:/DATA", true, false},
         "above 0 turns the flag on"},
        {"[DATABASE]\nUSE_TEND=0\n",
         std::nullopt,
         {"-use_tend", "upd_tend"},
         {"KVT", "KVT", "QMZ", "D:/DATA", true, true},
         "the command line turns it on, never off"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        // Both files are deleted before each row so that no row inherits the previous one's files.
        // Removing a missing file is not an error.
        fs::remove(root_ / "bin" / "kvtview.ini");
        fs::remove(root_ / "win" / "kvt.ini");
        if (r.connection) Write(root_ / "bin" / "kvtview.ini", *r.connection);
        if (r.system) Write(root_ / "win" / "kvt.ini", *r.system);
        // WINDIR names win/, so a kvt.ini written there is the system file.
        const kvt::ConnectionValues v = Make({{"WINDIR", Dir("win")}}).Load(r.args);
        EXPECT_EQ(v.dsn, r.want.dsn);
        EXPECT_EQ(v.user, r.want.user);
        EXPECT_EQ(v.password, r.want.password);
        EXPECT_EQ(v.dataDir, r.want.dataDir);
        EXPECT_EQ(v.useTend, r.want.useTend);
        // updTendArgument comes from the upd_tend argument in the last row, and no file row sets
        // it.
        EXPECT_EQ(v.updTendArgument, r.want.updTendArgument);
    }
}

// Which file gives the connection, and where each value is said to come from.
TEST_F(Connection, FileBesideTheProgramOrInTheWorkingDirectory) {
    using S = kvt::ValueSource;
    // A file beside the program, even an empty one, is the connection file, and the working
    // directory's file is then not read. Only without it does the view settings file count, and a
    // view file without [DATABASE] keys leaves every value to kvt.ini. In the second row USER=me
    // in work/ is ignored, so user falls back to the built-in KVT.
    struct Row {
        std::optional<std::string> program;  // bin/kvtview.ini
        std::optional<std::string> view;     // work/kvtview.ini
        std::optional<std::string> system;   // win/kvt.ini
        Args args;
        std::string dsn, user, dataDir;
        bool useTend;
        // Sources are in the order dsn, user, password, dataDir, useTend, as checked below.
        kvt::ValueSources sources;
        const char* why;
    } rows[] = {
        {std::nullopt,
         "[DATABASE]\nODBC=Mine\nUSER=me\nUSE_TEND=1\n[DATA]\nDIR=/srv/d\n",
         std::nullopt,
         {},
         "Mine",
         "me",
         "/srv/d",
         true,
         {S::ConnectionFile, S::ConnectionFile, S::BuiltInDefault, S::ConnectionFile,
          S::ConnectionFile},
         "none beside the program: the editor's file in the working directory counts"},
        {"[DATABASE]\nODBC=Beside\n",
         "[DATABASE]\nODBC=Mine\nUSER=me\n",
         std::nullopt,
         {},
         "Beside",
         "KVT",
         "D:/DATA",
         false,
         {S::ConnectionFile, S::BuiltInDefault, S::BuiltInDefault, S::BuiltInDefault,
          S::BuiltInDefault},
         "a file beside the program wins whole: the working directory's is not read"},
        {"",
         "[DATABASE]\nODBC=Mine\n",
         "[DATABASE]\nODBC=Sys\nUSER=su\n",
         {},
         "Sys",
         "su",
         "D:/DATA",
         false,
         {S::SystemFile, S::SystemFile, S::BuiltInDefault, S::BuiltInDefault, S::BuiltInDefault},
         "an empty file beside the program still is the connection file"},
        {std::nullopt,
         "[SYSTEM]\nN#=3\n",
         "[DATABASE]\nODBC=Sys\nUSE_TEND=1\n",
         {},
         "Sys",
         "KVT",
         "D:/DATA",
         true,
         {S::SystemFile, S::BuiltInDefault, S::BuiltInDefault, S::BuiltInDefault, S::SystemFile},
         "a working directory file without connection keys: kvt.ini"},
        {std::nullopt,
         "[DATABASE]\nODBC=Mine\n",
         std::nullopt,
         {"ODBC=Cmd", "DATA=/c", "/use_tend"},
         "Cmd",
         "KVT",
         "/c",
         true,
         {S::CommandLine, S::BuiltInDefault, S::BuiltInDefault, S::CommandLine, S::CommandLine},
         "the command line wins over every file"},
        {std::nullopt,
         std::nullopt,
         std::nullopt,
         {},
         "KVT",
         "KVT",
         "D:/DATA",
         false,
         {S::BuiltInDefault, S::BuiltInDefault, S::BuiltInDefault, S::BuiltInDefault,
          S::BuiltInDefault},
         "no file anywhere: built-in defaults"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        // All three files are deleted first, since each row writes only the files it names.
        for (const char* f : {"bin/kvtview.ini", "work/kvtview.ini", "win/kvt.ini"})
            fs::remove(root_ / f);
        if (r.program) Write(root_ / "bin" / "kvtview.ini", *r.program);
        if (r.view) Write(root_ / "work" / "kvtview.ini", *r.view);
        if (r.system) Write(root_ / "win" / "kvt.ini", *r.system);
        // Only WINDIR is set, so no KVT variable masks the system file here.
        const kvt::ConnectionValues v = Make({{"WINDIR", Dir("win")}}).Load(r.args);
        EXPECT_EQ(v.dsn, r.dsn);
        EXPECT_EQ(v.user, r.user);
        EXPECT_EQ(v.dataDir, r.dataDir);
        EXPECT_EQ(v.useTend, r.useTend);
        // The password value is not compared here, only its source.
        EXPECT_EQ(v.sources.dsn, r.sources.dsn);
        EXPECT_EQ(v.sources.user, r.sources.user);
        EXPECT_EQ(v.sources.password, r.sources.password);
        EXPECT_EQ(v.sources.dataDir, r.sources.dataDir);
        EXPECT_EQ(v.sources.useTend, r.sources.useTend);
    }
}

// KVT, given with a trailing backslash, names kvt/, which has no kvt.ini. The kvt.ini under WINDIR
// is then ignored, so dsn stays the built-in KVT and useTend stays off.
TEST_F(Connection, KvtWithoutKvtIniIgnoresWindir) {
    Write(root_ / "win" / "kvt.ini", "[DATABASE]\nODBC=FromWindir\nUSE_TEND=1\n");
    const kvt::ConnectionValues v =
        Make({{"KVT", Dir("kvt") + "\\"}, {"WINDIR", Dir("win")}}).Load({});
    EXPECT_EQ(v.dsn, "KVT");
    EXPECT_FALSE(v.useTend);
}

}  // namespace
