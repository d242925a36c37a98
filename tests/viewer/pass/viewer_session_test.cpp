// Start-up of the viewer up to the connection: log question, connection
// failure, TEND repair and check, banner. Against throw-away SQLite catalogues.

#include "viewer/pass/viewer_session.h"

#include "catalogue_rows.h"
#include "scratch_catalogue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kvt::viewer {
namespace {

namespace fs = std::filesystem;

// One dialog the startup asked for, as recorded by the StartupUi callbacks in Start: kind is
// "ask", "error" or "info", and text and caption are passed through unchanged.
struct Box {
    std::string kind, text, caption;
};

// Each test gets its own scratch catalogue and an ODBC session to it for seeding and inspecting
// FILELIST rows. It also gets a directory that holds kvtview.ini and the log directory, which the
// tests read back through Log and Logged.
class ViewerSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        catalogue_ = std::make_unique<test::ScratchCatalogue>();
        const test::Backend& b = catalogue_->backend();
        // The session uses the backend's own DSN and credentials, so rows added here are the rows
        // the viewer reads at start-up.
        db_ = std::make_unique<test::OdbcSession>(b.dsn, b.user, b.password);
        // The directory is named after the running test, so tests never share settings or logs; it
        // sits beside the catalogue's data directory, and the remove_all first clears what an
        // earlier run left there.
        dir_ = fs::path(b.dataDir).parent_path() /
               ("session-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // The connection is closed before the catalogue it points at is torn down.
        db_.reset();
        catalogue_.reset();
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        fs::remove_all(dir_, ec);
    }

    // Writes a minimal kvtview.ini pointing the log at logDir and the connection at the scratch
    // DSN. The ofstream truncates, so each call replaces the file, and extra is appended verbatim
    // after the [DATABASE] section, e.g. a whole [SYSTEM] section.
    void WriteSettings(const std::string& logDir, const std::string& extra = "") {
        std::ofstream(dir_ / "kvtview.ini")
            << "[LOG]\nDIR=" << logDir << "\n[DATABASE]\nODBC=" << catalogue_->backend().dsn << "\n"
            << extra;
    }

    // Builds a fresh ViewerSession on every call, replacing the one before, so session_ always
    // reflects the latest start-up. Every dialog is appended to boxes_ in the order it was asked.
    StartupResult Start(std::vector<std::string> extraArgs = {}, bool answerYes = false) {
        // By default the program sits in dir_ beside kvtview.ini; tests that set program_ move it
        // elsewhere.
        const std::string program = program_.empty() ? (dir_ / "kvtview").string() : program_;
        session_ =
            std::make_unique<ViewerSession>((dir_ / "kvtview.ini").string(), program,
                                            [](const char*) -> const char* { return nullptr; });
        StartupUi ui;
        // Every yes/no question is recorded and answered with the same answerYes.
        ui.askYesNo = [this, answerYes](const std::string& t, const std::string& c) {
            boxes_.push_back({"ask", t, c});
            return answerYes;
        };
        ui.showError = [this](const std::string& t, const std::string& c) {
            boxes_.push_back({"error", t, c});
        };
        ui.showInfo = [this](const std::string& t, const std::string& c) {
            boxes_.push_back({"info", t, c});
        };
        // The first argument is the program path, as in argv; extraArgs follow in order.
        std::vector<std::string> args{program};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        return RunStartup(*session_, args, ui);
    }

    // Concatenates every file under dir_/log in directory-iteration order and returns an empty
    // string when no log directory was made. Binary mode keeps the CR bytes, so the CR LF checks
    // see them.
    std::string Log() const {
        std::string all;
        if (!fs::exists(dir_ / "log")) return all;
        for (const auto& e : fs::directory_iterator(dir_ / "log")) {
            std::ifstream in(e.path(), std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            all += ss.str();
        }
        return all;
    }
    bool Logged(const std::string& message) const {
        // A message counts only as a whole entry framed by "#[KVTVIEW] " and "#\r\n", e.g.
        // Logged("Time shift = -15") looks for "#[KVTVIEW] Time shift = -15#\r\n".
        return Log().find("#[KVTVIEW] " + message + "#\r\n") != std::string::npos;
    }

    // Adds one FILELIST row for station AAA, channel BHZ, starting at 1000 with quantity 100;
    // nullTend leaves its TEND NULL.
    void AddRow(bool nullTend) {
        test::FileRow row;
        row.sta = "AAA";
        row.ch = "BHZ";
        row.tBegin = 1000;
        row.tQty = 100;
        row.cPath = "AAA/x";
        row.nullTend = nullTend;
        test::CatalogueFile(*db_, row);
    }

    std::unique_ptr<test::ScratchCatalogue> catalogue_;
    std::unique_ptr<test::OdbcSession> db_;
    std::unique_ptr<ViewerSession> session_;
    std::vector<Box> boxes_;
    fs::path dir_;
    std::string program_;  //!< the program path; empty: kvtview in dir_ beside kvtview.ini
};

TEST_F(ViewerSessionTest, LogDirectoryRefusedEndsBeforeTheDatabase) {
    // A directory below a regular file can never be created.
    std::ofstream(dir_ / "file") << "x";
    // The log directory lies below the regular file just written, so creating it must fail and the
    // question is asked.
    WriteSettings((dir_ / "file" / "log").string());
    StartupResult r = Start();
    // The default answer is no, so start-up stops at the log question with one box and never
    // reaches the database.
    EXPECT_EQ(r.status, StartupStatus::LogDeclined);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].kind, "ask");
    EXPECT_EQ(boxes_[0].caption, "LOG-file warning");
    EXPECT_EQ(boxes_[0].text, "Couldn't find (create) LOG directory (" +
                                  (dir_ / "file" / "log").string() +
                                  ").\r\nDo you want to continue application without LOG-file?");
    EXPECT_FALSE(session_->connected);
}

TEST_F(ViewerSessionTest, LogDirectoryRefusedButAcceptedRunsWithoutLog) {
    std::ofstream(dir_ / "file") << "x";
    WriteSettings((dir_ / "file" / "log").string());
    // The same refused directory, answered yes, continues without a log and connects.
    StartupResult r = Start({}, /*answerYes=*/true);
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(session_->connected);
}

TEST_F(ViewerSessionTest, ConnectionFailureIsShownAndLogged) {
    // The unknown DSN makes the connection fail after the log directory was created.
    std::ofstream(dir_ / "kvtview.ini")
        << "[LOG]\nDIR=" << (dir_ / "log").string() << "\n[DATABASE]\nODBC=no_such_dsn\n";
    StartupResult r = Start();
    EXPECT_EQ(r.status, StartupStatus::ConnectFailed);
    // The same text is returned in the result and shown in the error box.
    const std::string text = "Couldn't connect to database: no_such_dsn.\r\nProgam terminated";
    EXPECT_EQ(r.message, text);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].kind, "error");
    EXPECT_EQ(boxes_[0].caption, "Database connection");
    EXPECT_EQ(boxes_[0].text, text);
    EXPECT_NE(Log().find("Couldn't connect to database: no_such_dsn.\r\r\nProgam terminated#"),
              std::string::npos);  // the line feed inside a message is stored as CR LF
}

TEST_F(ViewerSessionTest, ConnectionFailureSaysWhereEachValueCameFrom) {
    // The program lives in a bin directory of its own without a kvtview.ini: the working
    // directory's file gives the connection, kvt.ini is not there.
    fs::create_directories(dir_ / "bin");
    program_ = (dir_ / "bin" / "kvtview").string();
    std::ofstream(dir_ / "kvtview.ini") << "[LOG]\nDIR=" << (dir_ / "log").string()
                                        << "\n[DATABASE]\nODBC=no_such_dsn\nPASSWORD=secret\n";
    // USER comes from the command line, while PASSWORD and ODBC come from the working directory's
    // kvtview.ini.
    const StartupResult r = Start({"USER=op"});
    ASSERT_EQ(r.status, StartupStatus::ConnectFailed);
    // One detail line each for data source, user, password and data directory, each naming where
    // its value came from.
    ASSERT_EQ(r.details.size(), 4u);
    const std::string file = (dir_ / "kvtview.ini").string();
    const std::string dsnLine = "data source \"no_such_dsn\" ([DATABASE] ODBC in " + file + "): ";
    EXPECT_EQ(r.details[0].substr(0, dsnLine.size()), dsnLine);
    // The driver manager's own words follow.
    EXPECT_NE(r.details[0].find("Data source name not found"), std::string::npos) << r.details[0];
    EXPECT_EQ(r.details[1], "user \"op\" (command line USER=)");
    EXPECT_EQ(r.details[2], "password ([DATABASE] PASSWORD in " + file + ")");
    // rfind at position 0 is a prefix test. No file gives DIR, so the built-in default is used,
    // and the line lists the files searched, beginning with the one beside the program (absent)
    // and then the working directory's.
    EXPECT_EQ(r.details[3].rfind("data directory \"D:/DATA\" (built-in default; no DIR value in " +
                                     (dir_ / "bin" / "kvtview.ini").string() + " (no such file), " +
                                     file + " or ",
                                 0),
              0u)
        << r.details[3];
    for (const std::string& line : r.details) EXPECT_TRUE(Logged(line)) << line;
    // The password's source is logged but never its value.
    EXPECT_EQ(Log().find("secret"), std::string::npos);
    // The box keeps its text.
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "Couldn't connect to database: no_such_dsn.\r\nProgam terminated");
}

TEST_F(ViewerSessionTest, WorkingDirectoryFileConnectsWhenNoneIsBesideTheProgram) {
    // The bin directory has no kvtview.ini, so only the working directory's file can supply the
    // connection.
    fs::create_directories(dir_ / "bin");
    program_ = (dir_ / "bin" / "kvtview").string();
    WriteSettings((dir_ / "log").string());
    ASSERT_TRUE(Start().ok());
    EXPECT_TRUE(
        Logged("Connected to database. ODBC: " + catalogue_->backend().dsn + "  USER: KVT"));
}

TEST_F(ViewerSessionTest, BannerWithoutArgumentsHasNoCommandLine) {
    // The [SYSTEM] section sets the time shift and the font, read back from session_ below.
    WriteSettings((dir_ / "log").string(), "[SYSTEM]\nT_SHIFT=-15\nFONT_SIZE=20\nFONT_NAME=Mono\n");
    ASSERT_TRUE(Start().ok());
    EXPECT_TRUE(Logged("KVTView started... (v.20120420)"));
    EXPECT_TRUE(
        Logged("Connected to database. ODBC: " + catalogue_->backend().dsn + "  USER: KVT"));
    EXPECT_TRUE(Logged("Log directory: " + (dir_ / "log").string()));
    EXPECT_TRUE(Logged("Use TEND field (table FILELIST): NO"));
    EXPECT_TRUE(Logged("Update TEND field (table FILELIST): NO"));
    EXPECT_TRUE(Logged("Time shift = -15"));
    // With no arguments after the program path, the banner has no "Command line:" entry.
    EXPECT_EQ(Log().find("Command line: "), std::string::npos);
    EXPECT_EQ(Log().find("has no index"), std::string::npos) << "the script's catalogue has all";
    EXPECT_EQ(session_->timeShift, -15);
    EXPECT_EQ(session_->fontSize, 20);
    EXPECT_EQ(session_->fontName, "Mono");
    // A clean start asks, warns and informs nothing.
    EXPECT_TRUE(boxes_.empty());
}

// A catalogue without the index of a channel's files is named once at
// start-up with the statement that creates it; nothing is created.
TEST_F(ViewerSessionTest, MissingCatalogueIndexIsNamedOnce) {
    // The scratch catalogue has this index, as the banner test checks, so dropping it is what
    // makes the warning appear.
    db_->Exec("DROP INDEX FILELIST_CHANNEL");
    WriteSettings((dir_ / "log").string());
    ASSERT_TRUE(Start().ok());
    const std::string line =
        "[WARNING]: The catalogue has no index for the files of a channel's window, so every "
        "pass reads more as the catalogue grows: CREATE INDEX FILELIST_CHANNEL ON FILELIST "
        "(STA, CH, TBEGIN)";
    EXPECT_TRUE(Logged(line)) << Log();
    const std::string log = Log();
    // The first and last occurrences coincide, so together with Logged the warning is written
    // exactly once.
    EXPECT_EQ(log.find("has no index"), log.rfind("has no index"));
}

TEST_F(ViewerSessionTest, BannerHidesThePasswordOfTheCommandLine) {
    WriteSettings((dir_ / "log").string());
    ASSERT_TRUE(Start({"PASSWORD=Zq9-secret", "/use_tend"}).ok());
    // The PASSWORD value is replaced by *** while the other arguments keep their order.
    EXPECT_TRUE(Logged("Command line: " + (dir_ / "kvtview").string() + " PASSWORD=*** /use_tend"));
    EXPECT_EQ(Log().find("Zq9-secret"), std::string::npos);
}

TEST_F(ViewerSessionTest, TendRepairAndCheck) {
    struct Case {
        const char* why;
        std::vector<bool> rows;         // one FILELIST row each; true: TEND is NULL
        std::vector<std::string> args;  // after the program path
        // Text appended right after the ODBC line, so it lands in the [DATABASE] section.
        const char* settings;
        // Expected values of session_->useTendField and session_->tendUpdated after start-up.
        bool useTend, updated;
        std::vector<std::string> infoBoxes;  // texts; "*" stands for any driver text
    } cases[] = {
        {"all rows have an end time", {false}, {"/use_tend"}, "", true, false, {}},
        {"a NULL end turns the field off", {false, true}, {"-USE_TEND"}, "", false, false, {}},
        {"repair on the command line fills the ends",
         {true},
         {"/use_tend", "UPD_TEND"},
         "",
         true,
         true,
         {"Field TEND (table FILELIST) has been updated!!!"}},
        {"repair from the settings file",
         {true},
         {"/use_tend"},
         "UPD_TEND=1\n",
         true,
         true,
         {"Field TEND (table FILELIST) has been updated!!!"}},
        {"repair of an empty catalogue reports the driver",
         {},
         {"/use_tend", "upd_tend"},
         "",
         true,
         false,
         {"*"}},
        {"no repair without the TEND field", {true}, {"upd_tend"}, "", false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The fixture lives across all cases, so the boxes of the previous case are dropped first.
        boxes_.clear();
        // Emptying FILELIST makes each case see only its own rows; the empty-catalogue case relies
        // on this.
        db_->Exec("delete from FILELIST");
        for (bool nullTend : c.rows) AddRow(nullTend);
        std::ofstream(dir_ / "kvtview.ini")
            << "[LOG]\nDIR=" << (dir_ / "log").string()
            << "\n[DATABASE]\nODBC=" << catalogue_->backend().dsn << "\n"
            << c.settings;
        ASSERT_TRUE(Start(c.args).ok());
        EXPECT_EQ(session_->useTendField, c.useTend);
        EXPECT_EQ(session_->tendUpdated, c.updated);
        ASSERT_EQ(boxes_.size(), c.infoBoxes.size());
        for (size_t i = 0; i < boxes_.size(); ++i) {
            EXPECT_EQ(boxes_[i].kind, "info");
            EXPECT_EQ(boxes_[i].caption, "Varurod");
            // "*" accepts whatever text the driver gave, so only kind and caption are checked
            // there.
            if (c.infoBoxes[i] != "*") {
                EXPECT_EQ(boxes_[i].text, c.infoBoxes[i]);
            }
        }
        EXPECT_TRUE(Logged(std::string("Update TEND field (table FILELIST): ") +
                           (c.updated ? "YES" : "NO")));
        EXPECT_TRUE(
            Logged(std::string("Use TEND field (table FILELIST): ") + (c.useTend ? "YES" : "NO")));
        if (c.updated) {
            // After a repair no row may be left with a NULL TEND.
            EXPECT_EQ(db_->QueryDouble("select count(*) from FILELIST where TEND is null"), 0.0);
        }
    }
}

}  // namespace
}  // namespace kvt::viewer
