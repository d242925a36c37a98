/*
 * Checks the table of setting keys against its own rules and against the README. Each section and
 * name pair must appear once, and per-channel keys must be exactly those in the STA%d section.
 * Text keys need a positive maximum length that fits the viewer default, and integer defaults must
 * be plain decimal text. MarkdownTable renders the key table in the README's layout, and the
 * second test requires that exact text to appear in README.md.
 */
#include "common/profile.h"
#include "common/settings_keys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string Cell(std::string_view text) {
    // Wraps the text in double quotes, so an empty text still shows in the table as a visible pair
    // of quotes.
    return text.empty() ? "\"\"" : "\"" + std::string(text) + "\"";
}

// The README's table of keys, as built from the key table.
std::string MarkdownTable() {
    std::string out =
        "| Section | Key | Type | Viewer default | Editor default | kvt.ini default | Max | "
        "Meaning |\n"
        "|---|---|---|---|---|---|---|---|\n";
    for (const auto& k : kvt::AllSettingKeys()) {
        const bool text = k.type == kvt::KeyType::Text;
        // Text values are quoted through Cell and integers are written bare. The whole table is
        // searched for as one substring, so every character here must match the README exactly.
        const auto value = [text](std::string_view v) { return text ? Cell(v) : std::string(v); };
        // Keys the editor never reads have no editor default.
        const bool editorReads = text ? k.editorMaxLength > 0 : !k.editorDefault.empty();
        out += "| `" + std::string(k.section) + "` | `" + std::string(k.name) + "` | " +
               (text ? "text" : "integer") + " | " + value(k.viewerDefault) + " | " +
               (editorReads ? value(k.editorDefault) : "—") + " | " +
               (k.systemDefault.empty() ? "—" : value(k.systemDefault)) + " | " +
               (k.maxLength ? std::to_string(k.maxLength) : "—") + " | " + std::string(k.meaning) +
               " |\n";
    }
    return out;
}

TEST(SettingsKeys, TableIsConsistent) {
    std::set<std::string> seen;
    for (const auto& k : kvt::AllSettingKeys()) {
        const std::string id = std::string(k.section) + "/" + std::string(k.name);
        SCOPED_TRACE(id);
        EXPECT_TRUE(seen.insert(id).second);  // each key once
        EXPECT_EQ(k.perChannel, k.section == "STA%d");
        if (k.type == kvt::KeyType::Text) {
            EXPECT_GT(k.maxLength, 0);
            EXPECT_LE(k.viewerDefault.size(), static_cast<std::size_t>(k.maxLength));
        } else {
            // Integer defaults are numbers.
            EXPECT_EQ(std::to_string(kvt::LeadingInt(k.viewerDefault, 12345)), k.viewerDefault);
        }
        // A default passes the check above only if writing LeadingInt's result back with to_string
        // gives the very same text.
        for (char c : k.name) EXPECT_FALSE(c >= 'a' && c <= 'z');
    }
    // SectionOf puts the channel number into a per-channel section, giving STA7 for channel 7,
    // while Scale keeps SYSTEM.
    EXPECT_EQ(kvt::SectionOf(kvt::keys::ChannelFilter, 7), "STA7");
    EXPECT_EQ(kvt::SectionOf(kvt::keys::Scale, 7), "SYSTEM");
}

TEST(SettingsKeys, ReadmeTableMatchesTheKeyTable) {
    const char* source = std::getenv("KVT_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    // KVT_SOURCE_DIR must be set in the environment of the run. The file is read in binary, so its
    // line endings reach the comparison unchanged.
    std::ifstream in(std::string(source) + "/README.md", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string table = MarkdownTable();
    EXPECT_NE(s.str().find(table), std::string::npos) << "README.md should hold:\n" << table;
}

}  // namespace
