/*
 * Tests for reading settings files with kvt::Profile: parsing a leading integer, reading section
 * and key text from INI data, typed keys with separate viewer and editor defaults, and values cut
 * to each key's maximum without splitting a UTF-8 character. Profile::FromText parses a string
 * held in memory, while Profile::Load and Profile::LoadSettled read a file from disk. The last
 * tests rewrite a file from a second thread in small chunks and check that a load waits until the
 * file stands still before reading it, and that it reports whether the file settled.
 */
#include "common/profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using kvt::Profile;
namespace keys = kvt::keys;

// LeadingInt returns the default only for empty text; text without leading digits gives 0, and
// out-of-range numbers are clamped to the range of int.
TEST(LeadingInt, Table) {
    struct Row {
        const char* text;
        int dflt;
        int want;
        const char* why;
    } rows[] = {
        {"", 7, 7, "empty gives the default"},
        {"42", 7, 42, "plain number"},
        {"+5", 7, 5, "plus sign"},
        {"-3", 7, -3, "minus sign"},
        {"12abc", 7, 12, "digits then letters"},
        {"abc", 7, 0, "no digits gives 0, not the default"},
        {"-", 7, 0, "sign alone"},
        {"  9", 7, 9, "blanks before the number"},
        {"1.9", 7, 1, "fraction cut"},
        {"99999999999999", 7, 2147483647, "clamped high"},
        {"-99999999999999", 7, -2147483647 - 1, "clamped low"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(kvt::LeadingInt(r.text, r.dflt), r.want);
    }
}

TEST(ProfileRead, TextValues) {
    // Line ends mix CR LF and LF, and names appear in other cases than those looked up.
    const Profile p = Profile::FromText(
        "[system]\r\n"
        "  Font_Name =  \"Liberation Mono\"  \r\n"
        "SCALE=\r\n"
        "DELAY='45'\r\n"
        "MONITOR=\"2\r\n"
        "[DATABASE]\n"
        "ODBC=a=b\n"
        "USER=\"\"\n"
        "PASSWORD=\"x\"y\"\n");
    struct Row {
        const char* section;
        const char* key;
        std::string want;
        const char* why;
    } rows[] = {
        {"SYSTEM", "FONT_NAME", "Liberation Mono", "names without case, blanks and quotes removed"},
        {"SYSTEM", "SCALE", "", "present but empty is empty, not the default"},
        {"SYSTEM", "DELAY", "45", "single quotes removed"},
        {"SYSTEM", "MONITOR", "\"2", "an unmatched quote stays"},
        {"DATABASE", "ODBC", "a=b", "value holds '=' after the first"},
        {"DATABASE", "USER", "", "a pair of quotes around nothing"},
        {"DATABASE", "PASSWORD", "x\"y", "only the enclosing pair goes"},
        {"SYSTEM", "MODE", "dflt", "absent key gives the default"},
        {"NOSECTION", "MODE", "dflt", "absent section gives the default"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(p.Text(r.section, r.key, "dflt", 0), r.want);
    }
}

TEST(ProfileRead, IntegerValues) {
    // The typed keys read SYSTEM/N#, NSEC#, MODE, T_SHIFT and MONITOR, as the values checked below
    // show.
    const Profile p =
        Profile::FromText("[SYSTEM]\nN#=3 channels\nNSEC#=\nMODE=x\nT_SHIFT=-20\nMONITOR=\"2\"\n");
    EXPECT_EQ(p.Int(keys::ChannelCount), 3);   // leading integer
    EXPECT_EQ(p.Int(keys::WindowSeconds), 1);  // empty gives the default
    EXPECT_EQ(p.Int(keys::Mode), 0);           // no digits gives 0
    EXPECT_EQ(p.Int(keys::TShift), -20);
    EXPECT_EQ(p.Int(keys::Monitor), 2);                 // quotes removed first
    EXPECT_EQ(p.Int(keys::FontSize), 14);               // absent gives the default
    // Both calls see the same empty NSEC#: the viewer default is 1, and the editor default is
    // 1200.
    EXPECT_EQ(p.EditorInt(keys::WindowSeconds), 1200);  // the editor's own default
}

TEST(ProfileRead, TableKeysWithViewerAndEditorDefaults) {
    const Profile empty;
    // Every Text key in the table must fall back to its own viewer and editor default when nothing
    // is set; index 3 selects the channel for channel keys.
    for (const auto& key : kvt::AllSettingKeys()) {
        SCOPED_TRACE(std::string(key.section) + "/" + std::string(key.name));
        if (key.type == kvt::KeyType::Text) {
            EXPECT_EQ(empty.Text(key, 3), key.viewerDefault);
            EXPECT_EQ(empty.EditorText(key, 3), key.editorDefault);
        }
    }
    EXPECT_EQ(empty.Text(keys::LogLevel), "ERROR");
    EXPECT_EQ(empty.Text(keys::ChannelLcode, 0), "??");
    EXPECT_EQ(empty.Int(keys::DbUseTend), -1);
}

TEST(ProfileRead, ValuesCutToTheKeysMaximum) {
    const std::string longName(200, 'F');
    const Profile p =
        Profile::FromText("[SYSTEM]\nFONT_NAME=" + longName + "\n[STA0]\nNAME=ABCDEFGHIJ\n");
    // The viewer cuts FONT_NAME at 127 bytes and a channel NAME at 7, while the editor text keeps
    // all 200 bytes here.
    EXPECT_EQ(p.Text(keys::FontName), std::string(127, 'F'));
    EXPECT_EQ(p.Text(keys::ChannelName, 0), "ABCDEFG");
    EXPECT_EQ(p.EditorText(keys::FontName).size(), 200u);  // the editor keeps 511
}

// Station codes are cut to 7 bytes: a cut may not leave half a UTF-8 character behind, but a
// value in a single-byte code page keeps every byte up to the limit.
TEST(ProfileRead, CutNeverSplitsAUtf8Character) {
    struct Case {
        const char* why;
        std::string value;
        std::string expected;
    };
    // With a 7-byte cut, four two-byte letters (8 bytes) would lose the last byte of the fourth,
    // so only the first three (6 bytes) are kept.
    const std::vector<Case> cases = {
        {"ASCII is cut at the limit", "ABCDEFGHIJ", "ABCDEFG"},
        {"two-byte letters: the fourth would be split", "\xD0\x90\xD0\x91\xD0\x92\xD0\x93",
         "\xD0\x90\xD0\x91\xD0\x92"},
        {"a letter ending exactly at the limit stays", "ABCDE\xD0\x90X", "ABCDE\xD0\x90"},
        {"three-byte character split after one byte", "ABCDEF\xE2\x82\xAC", "ABCDEF"},
        {"three-byte character split after two bytes", "ABCDE\xE2\x82\xAC", "ABCDE"},
        {"four-byte character split", "ABCD\xF0\x9F\x98\x80", "ABCD"},
        {"single-byte code page (not UTF-8) keeps 7 bytes", "\xC0\xD0\xD3\xC0\xC1\xC2\xC3\xC4",
         "\xC0\xD0\xD3\xC0\xC1\xC2\xC3"},
        {"a lone lead byte at the limit is not a character", "ABCDEF\xD0Z", "ABCDEF\xD0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Profile p = Profile::FromText("[STA0]\nNAME=" + c.value + "\n");
        EXPECT_EQ(p.Text(keys::ChannelName, 0), c.expected);
    }
}

TEST(ProfileRead, ChannelSections) {
    const Profile p = Profile::FromText(
        "[SYSTEM]\nN#=2\n[STA0]\nNAME=ARU\nCH=BHZ\n[STA1]\nNAME=OBN\n[sta2]\nNAME=TLY\n[STA3]\n");
    EXPECT_EQ(kvt::ChannelSection(0), "STA0");
    // ChannelSection joins "STA" and the index in decimal, with no padding.
    EXPECT_EQ(kvt::ChannelSection(12), "STA12");
    EXPECT_EQ(p.Text(keys::ChannelName, 0), "ARU");
    EXPECT_EQ(p.Text(keys::ChannelName, 1), "OBN");
    // Section names match without case, so "[sta2]" answers for channel 2.
    EXPECT_EQ(p.Text(keys::ChannelName, 2), "TLY");
    EXPECT_TRUE(p.Has("STA1", "NAME"));
    EXPECT_FALSE(p.Has("STA1", "CH"));
    EXPECT_TRUE(p.SectionHasKeys("STA2"));
    // A section header with no keys under it counts the same as a missing section.
    EXPECT_FALSE(p.SectionHasKeys("STA3"));  // header only
    EXPECT_FALSE(p.SectionHasKeys("STA4"));  // missing
}

// Broken files read without a fault, the way the Windows profile functions
// read them: the first section and the first key of a name win.
TEST(ProfileRead, BadInput) {
    struct Row {
        std::string text;
        const char* section;
        const char* key;
        std::string want;
        const char* why;
    } rows[] = {
        {"[A]\nK=1\n[B]\nK=2\n[a]\nK=3\nL=4\n", "A", "K", "1", "duplicate section: the first wins"},
        {"[A]\nK=1\n[B]\nK=2\n[a]\nK=3\nL=4\n", "A", "L", "-",
         "keys of a later duplicate are unseen"},
        {"[A]\nK=1\nk=2\n", "A", "K", "1", "duplicate key: the first wins"},
        {"[A]\nstray line\nK=1\n", "A", "K", "1", "a line without '=' is ignored"},
        {"[A]\nK=1", "A", "K", "1", "no final line end"},
        {"[A]\r\nK=1\r", "A", "K", "1", "a lone CR at the end"},
        {std::string("[A]\nK=ab\0cd\nL=2\n", 17), "A", "K", "ab", "a value ends at a NUL byte"},
        {std::string("[A]\nK=ab\0cd\nL=2\n", 17), "A", "L", "2", "lines after a NUL are read"},
        {"K=0\n[A]\nK=1\n", "A", "K", "1", "keys before any section are ignored"},
        {"[A\nK=1\n", "A", "K", "-", "a header without ']' opens no section"},
        {"[ A ] junk\nK=1\n", "A", "K", "1", "blanks inside the brackets, text after them"},
        {"[A]\n;K=1\nK=2\n", "A", "K", "2", "comment lines are skipped"},
        {"[A]\n=1\nK=2\n", "A", "K", "2", "a line with an empty key is skipped"},
        {"\xEF\xBB\xBF[A]\r\nK=1\r\n", "A", "K", "1",
         "a UTF-8 byte order mark before the first section"},
        {"[A]\nK=" + std::string(100000, 'x') + "\n", "A", "K", std::string(100000, 'x'),
         "a very long line"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(Profile::FromText(r.text).Text(r.section, r.key, "-", 0), r.want);
    }
}

TEST(ProfileLoad, MissingFileAndDirectoryReadAsEmpty) {
    // An empty path, a missing file and a directory all load as an empty profile, so every key
    // gives its viewer default.
    EXPECT_EQ(Profile::Load("").Text(keys::Delay), "30");
    EXPECT_EQ(Profile::Load("no/such/dir/kvtview.ini").Text(keys::Delay), "30");
    EXPECT_EQ(Profile::Load(std::filesystem::temp_directory_path().string()).Int(keys::Monitor), 1);
}

TEST(ProfileLoad, ReadsFileBytes) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("kvt_profile_load_" + std::to_string(::getpid()) + ".ini");
    {
        std::ofstream out(path, std::ios::binary);
        out << "[SYSTEM]\r\nDELAY=15\r\n";
    }
    EXPECT_EQ(Profile::Load(path.string()).Text(keys::Delay), "15");
    std::filesystem::remove(path);
}

// One version of a settings file that tells whether it was read whole: its number at the
// top and at the bottom, and a channel section between them for each of 40 channels.
std::string Version(int v) {
    // DELAY is 10 + v, and the version also appears in a final [END] section, so a read that stops
    // early or mixes two versions fails one of the checks.
    std::string text =
        "[SYSTEM]\nVERSION=" + std::to_string(v) + "\nDELAY=" + std::to_string(10 + v) + "\n";
    for (int i = 0; i < 40; ++i)
        text += "[STA" + std::to_string(i) + "]\nNAME=V" + std::to_string(v) + "_" +
                std::to_string(i) + "\n";
    return text + "[END]\nVERSION=" + std::to_string(v) + "\n";
}

// Rewrites `path` in place the way a script or another editor does: truncate, then 64-byte
// chunks with a pause after each.
void RewriteInChunks(const std::string& path, const std::string& text,
                     std::chrono::microseconds pause) {
    // O_TRUNC empties the file first, so between the truncation and the last chunk a reader sees
    // an empty or partial file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    for (std::size_t at = 0; at < text.size(); at += 64) {
        const std::size_t n = std::min<std::size_t>(64, text.size() - at);
        ASSERT_EQ(::write(fd, text.data() + at, n), static_cast<ssize_t>(n));
        std::this_thread::sleep_for(pause);
    }
    ::close(fd);
}

// What a read of Version(v) must give, whole; v 0 when it is not one whole version.
int WholeVersion(const Profile& p) {
    const int v = p.Int("SYSTEM", "VERSION", 0);
    // Returning 0 for any mismatch lets seen[0] count every read that was not one whole version.
    if (v == 0 || p.Int("END", "VERSION", 0) != v) return 0;
    if (p.Int("SYSTEM", "DELAY", 0) != 10 + v) return 0;
    for (int i = 0; i < 40; ++i)
        if (p.Text("STA" + std::to_string(i), "NAME", "", 0) !=
            "V" + std::to_string(v) + "_" + std::to_string(i))
            return 0;
    return v;
}

TEST(ProfileLoad, FileRewrittenInPlaceInChunksIsReadWhole) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("kvt_profile_chunks_" + std::to_string(::getpid()) + ".ini"))
                                 .string();
    RewriteInChunks(path, Version(1), std::chrono::microseconds(0));
    std::atomic<bool> stop{false};
    std::atomic<int> rewrites{0};  // rewrites begun
    std::thread writer([&] {
        // Versions 1 and 2 by turns, each written in about 3 ms, then left alone for a while.
        for (int round = 0; !stop; ++round) {
            // The counter goes up before the chunks are written, so a reader that sees it change
            // knows that a rewrite has just begun.
            ++rewrites;
            RewriteInChunks(path, Version(1 + round % 2), std::chrono::microseconds(200));
            for (int i = 0; i < 12 && !stop; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    int seen[3] = {0, 0, 0};
    for (int k = 0; k < 12; ++k) {
        SCOPED_TRACE(k);
        // Each read begins while a rewrite is under way.
        const int begun = rewrites;
        while (rewrites == begun) std::this_thread::sleep_for(std::chrono::microseconds(100));
        kvt::ProfileRead how = kvt::ProfileRead::Missing;
        const Profile p = Profile::Load(path, &how);
        // Load must wait out the rewrite under way and report that the file settled before it read
        // it.
        EXPECT_EQ(how, kvt::ProfileRead::Settled);
        const int v = WholeVersion(p);
        ++seen[v];
        // Prints both version markers, the delay and one channel name, so a failure shows which
        // part of the file was mixed.
        if (v == 0)
            ADD_FAILURE() << "DBG " << p.Int("SYSTEM", "VERSION", 0) << " "
                          << p.Int("END", "VERSION", 0) << " " << p.Int("SYSTEM", "DELAY", 0) << " "
                          << p.Text("STA5", "NAME", "", 0);
    }
    // The writer checks stop between rounds and between its sleeps, so it ends within a round and
    // join does not block for long.
    stop = true;
    writer.join();
    EXPECT_EQ(seen[0], 0) << "reads that mixed two versions or caught the file empty";
    EXPECT_GT(seen[1] + seen[2], 0);
    std::filesystem::remove(path);
}

TEST(ProfileLoad, SettledReadRefusesAnEmptyOrRestlessFile) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("kvt_profile_settled_" + std::to_string(::getpid()) + ".ini"))
                                 .string();
    struct Row {
        const char* why;
        std::function<void()> prepare;
        bool settled;
    } rows[] = {
        {"a whole file", [&] { RewriteInChunks(path, Version(1), {}); }, true},
        {"an empty file: a rewrite caught before its first chunk",
         [&] { RewriteInChunks(path, "", {}); }, false},
        {"a missing file", [&] { std::filesystem::remove(path); }, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        r.prepare();
        // LoadSettled returns no profile for an empty or missing file, and a profile only when the
        // file was whole and still.
        const std::optional<Profile> p = Profile::LoadSettled(path);
        ASSERT_EQ(p.has_value(), r.settled);
        if (p) EXPECT_EQ(WholeVersion(*p), 1);
    }

    // A file that never stands still for the settle time: the read gives up, unsettled.
    RewriteInChunks(path, Version(1), {});
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // With a 500 µs pause after each 64-byte chunk and no rest between rounds, the file never
        // stays unchanged for long.
        for (int round = 0; !stop; ++round)
            RewriteInChunks(path, Version(1 + round % 2), std::chrono::microseconds(500));
    });
    kvt::ProfileRead how = kvt::ProfileRead::Settled;
    Profile::Load(path, &how);
    // The profile that Load returns is discarded; only the Unsettled report is checked.
    EXPECT_EQ(how, kvt::ProfileRead::Unsettled);
    stop = true;
    writer.join();
    std::filesystem::remove(path);
}

}  // namespace
