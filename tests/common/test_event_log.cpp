/*
 * Tests for kvt::EventLog, the dated log that writes one file per day into a configured directory.
 * Each fixture test gets its own empty temporary directory and a clock that the test sets, so file
 * names and time stamps can be compared byte for byte. The tests cover the line format, repeats
 * folded into one counted line, the day header, notices of lost lines after failed writes, the cap
 * on line length and writes from two threads at once. Free tests cover how InitWith normalizes
 * directories and how InitLog reads its settings for the process-wide log.
 */
#include "common/event_log.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

class EventLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep each test's directory apart, and remove_all clears
        // anything left by an earlier run that stopped before TearDown.
        root_ = fs::temp_directory_path() /
                ("kvt_event_log_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
        // The log reads now_ through this lambda on every write, so At() changes the stamp and the
        // file of later writes without touching the log itself.
        log_.SetClock([this] { return now_; });
        ASSERT_TRUE(log_.InitWith("debug", root_.string()));
    }
    void TearDown() override { fs::remove_all(root_); }

    // A file that does not exist reads as an empty string, which several tests compare against "".
    std::string Read(const std::string& name) const {
        std::ifstream in(root_ / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void WriteFile(const fs::path& path, const std::string& text) const {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    // The day defaults to 8, so At(h, m, s) stays in the file 08122026.log unless a test passes
    // another day.
    void At(int hour, int minute, int second, int day = 8) {
        now_ = kvt::LogTime{2026, 12, day, hour, minute, second};
    }

    fs::path root_;
    // This start time gives the stamp "13:45:07 08.12.2026" and the file name day, month, year:
    // 08122026.log.
    kvt::LogTime now_{2026, 12, 8, 13, 45, 7};
    kvt::EventLog log_;
};

TEST_F(EventLogTest, PlainLineAndFileName) {
    EXPECT_TRUE(log_.Write("Connected to KVT"));
    EXPECT_EQ(log_.FileFor(now_), root_.string() + "/08122026.log");
    // A line is the 19-byte stamp, two blanks and "#[KVTVIEW] " (32 bytes in all), then the
    // message, then "#" and CR LF.
    EXPECT_EQ(Read("08122026.log"), "13:45:07 08.12.2026  #[KVTVIEW] Connected to KVT#\r\n");
}

TEST_F(EventLogTest, LineFeedsStoredAsCrLf) {
    EXPECT_TRUE(log_.Write("first\nsecond"));
    EXPECT_EQ(Read("08122026.log"), "13:45:07 08.12.2026  #[KVTVIEW] first\r\nsecond#\r\n");
    // The stored length counts the CR: the repeat still folds in place.
    EXPECT_FALSE(log_.Write("first\nsecond"));
    EXPECT_EQ(Read("08122026.log"), "13:45:07 08.12.2026  #[KVTVIEW] first\r\nsecond (2)#\r\n");
}

TEST_F(EventLogTest, EmptyMessageWritesNothing) {
    // An empty message without the header flag still reports success.
    EXPECT_TRUE(log_.Write(""));
    EXPECT_EQ(Read("08122026.log"), "");
}

// Repeats fold into one counted line stamped with the latest call; the line
// before it never changes, also when the count gains a digit.
TEST_F(EventLogTest, RepeatsFoldIntoCountedLine) {
    const std::string before = "13:45:07 08.12.2026  #[KVTVIEW] Drawing started...#\r\n";
    EXPECT_TRUE(log_.Write("Drawing started..."));
    At(13, 45, 8);
    EXPECT_TRUE(log_.Write("Database error"));
    // Counts 2 to 9 are one digit and count 10 is two, so the rewritten line grows by one byte
    // while the line in `before` must stay as it was.
    for (int count = 2; count <= 10; ++count) {
        SCOPED_TRACE(count);
        // Each repeat moves the clock, and the counted line must carry the stamp of the latest
        // call, not of the first.
        At(13, 46, count);
        EXPECT_FALSE(log_.Write("Database error"));
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "13:46:%02d 08.12.2026", count);
        EXPECT_EQ(Read("08122026.log"), before + stamp + "  #[KVTVIEW] Database error (" +
                                            std::to_string(count) + ")#\r\n");
    }
    // A different message starts a new line and the count anew.
    At(13, 47, 0);
    EXPECT_TRUE(log_.Write("Drawing started..."));
    EXPECT_TRUE(log_.Write("Database error"));
    const std::string text = Read("08122026.log");
    EXPECT_NE(
        text.find("Database error (10)#\r\n13:47:00 08.12.2026  #[KVTVIEW] Drawing started...#\r\n"
                  "13:47:00 08.12.2026  #[KVTVIEW] Database error#\r\n"),
        std::string::npos);
}

TEST_F(EventLogTest, FoldingIsCaseSensitive) {
    EXPECT_TRUE(log_.Write("Error"));
    EXPECT_TRUE(log_.Write("error"));
    EXPECT_EQ(
        Read("08122026.log"),
        "13:45:07 08.12.2026  #[KVTVIEW] Error#\r\n13:45:07 08.12.2026  #[KVTVIEW] error#\r\n");
}

// A message of the "KVTView started..." kind, like those on 108 and 126, supplies the time that
// the header line reports.
TEST_F(EventLogTest, DayHeader) {
    At(10, 0, 0, 7);
    EXPECT_TRUE(log_.Write("KVTView started... v.20120420"));
    // The pass's header call after midnight creates the new day's file.
    At(0, 0, 5, 8);
    // Write("", true) is the header call: the file for the 8th does not exist yet, so it is
    // created with the "is working since" line.
    EXPECT_TRUE(log_.Write("", true));
    EXPECT_TRUE(log_.Write("Drawing started..."));
    // The next pass: the file exists, so no second header.
    At(0, 0, 40, 8);
    EXPECT_TRUE(log_.Write("", true));
    EXPECT_EQ(Read("08122026.log"),
              "00:00:05 08.12.2026  #[KVTVIEW] KVTVIEW is working since 10:00:00 07.12.2026#\r\n"
              "00:00:05 08.12.2026  #[KVTVIEW] Drawing started...#\r\n");
    // The previous day's file keeps only its own line; the header goes to the new day's file
    // alone.
    EXPECT_EQ(Read("07122026.log"),
              "10:00:00 07.12.2026  #[KVTVIEW] KVTView started... v.20120420#\r\n");
}

TEST_F(EventLogTest, NoHeaderWithoutStartMessageOrOnAnExistingFile) {
    EXPECT_TRUE(log_.Write("", true));  // no start message yet
    EXPECT_EQ(Read("08122026.log"), "");
    EXPECT_TRUE(log_.Write("KVTView started..."));
    EXPECT_TRUE(log_.Write("", true));  // file existed before this call
    EXPECT_EQ(Read("08122026.log"), "13:45:07 08.12.2026  #[KVTVIEW] KVTView started...#\r\n");
    // A header call that recreates a deleted file writes the header again.
    fs::remove(root_ / "08122026.log");
    At(14, 0, 0);
    EXPECT_TRUE(log_.Write("", true));
    // The header gives the time of the start message, 13:45:07, not the time of the call,
    // 14:00:00.
    EXPECT_EQ(Read("08122026.log"),
              "14:00:00 08.12.2026  #[KVTVIEW] KVTVIEW is working since 13:45:07 08.12.2026#\r\n");
}

// The previous line is not at the end of the current file: the repeat is
// written as a line of its own instead of overwriting anything.
TEST_F(EventLogTest, RepeatWhosePreviousLineIsElsewhere) {
    EXPECT_TRUE(log_.Write("Connection lost"));
    At(0, 0, 1, 9);  // after midnight
    // Returns true because the previous line is in the file of the 8th; a repeat only folds when
    // its line ends the current file.
    EXPECT_TRUE(log_.Write("Connection lost"));
    EXPECT_EQ(Read("09122026.log"), "00:00:01 09.12.2026  #[KVTVIEW] Connection lost#\r\n");
    // Another writer appended to the file after our line.
    WriteFile(root_ / "09122026.log", Read("09122026.log") + "other program#\r\n");
    // Our line is no longer the last one in the file, so this repeat becomes a new line, not a
    // rewrite over the other program's text.
    EXPECT_TRUE(log_.Write("Connection lost"));
    EXPECT_EQ(Read("09122026.log"),
              "00:00:01 09.12.2026  #[KVTVIEW] Connection lost#\r\nother program#\r\n"
              "00:00:01 09.12.2026  #[KVTVIEW] Connection lost#\r\n");
    // Folding goes on from the new line.
    EXPECT_FALSE(log_.Write("Connection lost"));
    EXPECT_NE(
        Read("09122026.log")
            .find("other program#\r\n00:00:01 09.12.2026  #[KVTVIEW] Connection lost (2)#\r\n"),
        std::string::npos);
}

// A full disk: writes fail for a while. Nothing written afterwards folds into the line from
// before the failure, and the first good write says how many messages were lost.
TEST_F(EventLogTest, FailedWritesAreCountedAndNeverFoldedOver) {
    const fs::path file = root_ / "08122026.log";
    EXPECT_TRUE(log_.Write("Drawing started..."));
    const std::string before = Read("08122026.log");
    // The good file is moved aside and replaced by a link to /dev/full, where every write fails
    // with no space left.
    fs::rename(file, root_ / "saved");
    fs::create_symlink("/dev/full", file);  // every write: no space left on the device
    // Each failed write returns false; the three of them make the count the later notice must
    // report.
    for (int pass = 0; pass < 3; ++pass) EXPECT_FALSE(log_.Write("Drawing started..."));
    fs::remove(file);
    fs::rename(root_ / "saved", file);
    EXPECT_EQ(Read("08122026.log"), before) << "a failed write leaves the file as it was";

    // The first good write puts the notice before the message, and the message starts a new line
    // although the last line in the file is the same text.
    EXPECT_TRUE(log_.Write("Drawing started..."));
    EXPECT_EQ(Read("08122026.log"),
              before +
                  "13:45:07 08.12.2026  #[KVTVIEW] Log lines lost (the log could not be written): "
                  "3#\r\n"
                  "13:45:07 08.12.2026  #[KVTVIEW] Drawing started...#\r\n");
    // Folding works again from the new line on, and the notice is written once.
    EXPECT_FALSE(log_.Write("Drawing started..."));
    EXPECT_EQ(Read("08122026.log"),
              before +
                  "13:45:07 08.12.2026  #[KVTVIEW] Log lines lost (the log could not be written): "
                  "3#\r\n"
                  "13:45:07 08.12.2026  #[KVTVIEW] Drawing started... (2)#\r\n");
}

TEST_F(EventLogTest, LongMessagesAreCutToOneLine) {
    struct Row {
        std::string message;
        const char* why;
    } rows[] = {
        {std::string(5000, 'x'), "plain text"},
        {std::string(3000, '\n'), "line feeds, each stored as two bytes"},
        {[] {
             std::string s;
             while (s.size() < 3000) s += "\xD0\x96";  // a two-byte character
             return s;
         }(),
         "multi-byte characters are not split"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        fs::remove(root_ / "08122026.log");
        EXPECT_TRUE(log_.Write(r.message));
        // Thirteen writes of the same message in all, so the last rewrite must fit " (13)" inside
        // the cap.
        for (int i = 0; i < 12; ++i) log_.Write(r.message);  // count 13: two digits
        const std::string text = Read("08122026.log");
        // The file was removed first and holds a single line, so its size is that line's length.
        EXPECT_LE(text.size(), static_cast<std::size_t>(kvt::EventLog::kMaxLineBytes));
        EXPECT_EQ(text.substr(text.size() - 8), " (13)#\r\n");
        // No two CRs in a row: each stored line feed keeps a single CR before it, also after the
        // cut and thirteen rewrites.
        EXPECT_EQ(text.find("\r\r"), std::string::npos);
        // The text between the 32-byte prefix and the 8-byte " (13)#\r\n" ending is what is left
        // of the message.
        const std::string body = text.substr(32, text.size() - 32 - 8);
        if (r.message[0] == '\xD0') {
            // Every character of this message is two bytes, so an odd body length would mean a
            // character cut in half.
            EXPECT_EQ(body.size() % 2, 0u);
        }
    }
}

TEST_F(EventLogTest, TwoThreadsLoseAndTearNothing) {
    constexpr int kLines = 1500;
    // The clock is fixed, so every line gets the same stamp and every message is distinct, leaving
    // nothing to fold.
    auto writer = [this](int id) {
        for (int i = 0; i < kLines; ++i)
            log_.Write("thread " + std::to_string(id) + " line " + std::to_string(i));
    };
    std::thread a(writer, 0);
    std::thread b(writer, 1);
    a.join();
    b.join();
    std::istringstream in(Read("08122026.log"));
    // getline drops the LF, so each line must end in its CR; a line torn by the other thread fails
    // to match.
    const std::regex form(R"(13:45:07 08\.12\.2026  #\[KVTVIEW\] thread ([01]) line (\d+)#\r)");
    std::set<std::string> seen;
    std::string line;
    int bad = 0;
    while (std::getline(in, line)) {
        std::smatch m;
        if (!std::regex_match(line, m, form)) ++bad;
        // A line that does not match goes into the set whole, so it cannot pass for a valid thread
        // and line number.
        seen.insert(m.size() ? m[1].str() + ":" + m[2].str() : line);
    }
    EXPECT_EQ(bad, 0);
    // 3000 distinct thread and line pairs with no bad line means no message was lost or written
    // twice.
    EXPECT_EQ(seen.size(), 2u * kLines);
}

TEST(EventLogDirectory, SeparatorsAndPieces) {
    const fs::path root =
        fs::temp_directory_path() / ("kvt_event_dir_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    std::string back = root.string();
    // `back` is the same temporary path spelled with backslashes, as a Windows-style setting would
    // give it.
    for (auto& c : back)
        if (c == '/') c = '\\';
    struct Row {
        std::string dir;
        std::string want;
        const char* why;
    } rows[] = {
        {back + "\\LOG", root.string() + "/LOG/", "backslashes become slashes"},
        {root.string() + "//a///b//", root.string() + "/a/b/", "doubled and trailing separators"},
        {root.string() + "/new/deep/dir", root.string() + "/new/deep/dir/",
         "missing levels are created"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        kvt::EventLog log;
        EXPECT_TRUE(log.InitWith("ERROR", r.dir));
        EXPECT_TRUE(log.enabled());
        // directory() holds the normalized form: forward slashes, separators collapsed and one
        // trailing slash.
        EXPECT_EQ(log.directory(), r.want);
        EXPECT_TRUE(fs::is_directory(r.want));
    }
    // A file in the way: the log stays off and writes nothing.
    std::ofstream(root / "plainfile") << "x";
    kvt::EventLog blocked;
    // Neither a directory below a plain file nor the plain file itself is accepted as the log
    // directory.
    EXPECT_FALSE(blocked.InitWith("ERROR", (root / "plainfile" / "LOG").string()));
    EXPECT_FALSE(blocked.InitWith("ERROR", (root / "plainfile").string()));
    EXPECT_FALSE(blocked.enabled());
    EXPECT_EQ(blocked.directory(), "");
    // A log that never initialized refuses every write.
    EXPECT_FALSE(blocked.Write("lost"));
    fs::remove_all(root);
}

// A Windows-style DIR such as "D:\LOG": the drive piece is never
// created, only the directories below it; here it resolves against the
// current directory.
TEST(EventLogDirectory, DrivePieceIsNotCreated) {
    const fs::path root =
        fs::temp_directory_path() / ("kvt_event_drive_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    const fs::path saved = fs::current_path();
    // Moving into root makes the relative "D:/LOG" land inside the temporary directory.
    fs::current_path(root);
    kvt::EventLog without;
    // InitWith does not create the "D:" piece, so the directory cannot be made while "D:" is
    // missing.
    EXPECT_FALSE(without.InitWith("ERROR", "D:\\LOG"));  // no "D:" here
    EXPECT_FALSE(fs::exists(root / "D:"));
    fs::create_directory(root / "D:");
    // This constructor takes the clock directly, in place of SetClock.
    kvt::EventLog log([] { return kvt::LogTime{2026, 12, 8, 9, 0, 0}; });
    EXPECT_TRUE(log.InitWith("ERROR", "D:\\LOG"));
    EXPECT_EQ(log.directory(), "D:/LOG/");
    EXPECT_TRUE(log.Write("x"));
    EXPECT_TRUE(fs::exists(root / "D:" / "LOG" / "08122026.log"));
    fs::current_path(saved);
    fs::remove_all(root);
}

TEST(EventLogInit, ReadsLevelAndDirectoryFromSettings) {
    const fs::path root =
        fs::temp_directory_path() / ("kvt_event_init_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    const std::string settings = (root / "kvtview.ini").string();
    struct Row {
        const char* level;
        bool debug;
        bool warnings;
        const char* why;
    } rows[] = {
        {"debug", true, true, "trace and warnings"},
        {"DEBUG", true, true, "any case"},
        {"error", false, false, "errors only"},
        {"Error", false, false, "any case"},
        {"warning", false, true, "anything else: warnings"},
        {nullptr, false, false, "absent: ERROR"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        // The LEVEL line is left out for the null row, so that row checks what InitLog assumes
        // when the key is absent.
        std::ofstream(settings, std::ios::binary)
            << "[LOG]\r\n"
            << (r.level ? std::string("LEVEL=") + r.level + "\r\n" : "")
            << "DIR=" << (root / "log").string() << "\r\n";
        EXPECT_TRUE(kvt::InitLog(settings));
        // logLevel keeps the setting as written, in its own case, and "ERROR" when it is missing.
        EXPECT_EQ(kvt::logLevel, r.level ? r.level : "ERROR");
        EXPECT_EQ(kvt::LogIsDebug(), r.debug);
        EXPECT_EQ(kvt::LogWarningsOn(), r.warnings);
    }
    // ProcessLog is the log that the last InitLog call set up, with the DIR from the settings plus
    // a trailing slash.
    EXPECT_EQ(kvt::ProcessLog().directory(), (root / "log").string() + "/");
    EXPECT_TRUE(kvt::WriteLog("through the process log"));
    fs::remove_all(root);
}

}  // namespace
