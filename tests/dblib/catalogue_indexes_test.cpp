// Which catalogue indexes the monitor names as missing, from what a server lists.
#include "dblib/catalogue_indexes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvt {
namespace {

// Keeps only the statements, so each case compares one ordered vector of strings.
std::vector<std::string> Statements(const std::vector<MissingIndex>& m) {
    std::vector<std::string> out;
    for (const MissingIndex& i : m) out.push_back(i.statement);
    return out;
}

// The indexes every catalogue script creates, as a server lists them.
const CatalogueIndex kChannel{"FILELIST", "FILELIST_CHANNEL", {"STA", "CH", "TBEGIN"}};
const CatalogueIndex kTend{"FILELIST", "FILELIST_CHANNEL_TEND", {"STA", "CH", "TEND"}};
// The empty third key stands for the TBEGIN+TQTY expression, which has no column name. When it is
// absent, the cases below ask for that expression index.
const CatalogueIndex kEnd{"FILELIST", "FILELIST_CHANNEL_END", {"STA", "CH", ""}};
const CatalogueIndex kEvents{"EVENTLIST", "EVENTLIST_STATION", {"STA", "TBEGIN"}};
const CatalogueIndex kSiteChan{"SITECHAN", "SITECHAN_CHANNEL", {"STA", "CHAN"}};

TEST(CatalogueIndexes, NamesWhatTheQuestionsNeedAndNothingElse) {
    const CDbSchema schema;  // built-in upper-case names
    const std::string tendIndex = "CREATE INDEX FILELIST_CHANNEL_TEND ON FILELIST (STA, CH, TEND)";
    const std::string tendWithLcode =
        "CREATE INDEX FILELIST_CHANNEL_TEND ON FILELIST (STA, CH, LCODE, TEND)";
    const std::string channelIndex = "CREATE INDEX FILELIST_CHANNEL ON FILELIST (STA, CH, TBEGIN)";
    struct Case {
        const char* why;
        std::vector<CatalogueIndex> have;
        bool useTend;
        IndexDialect dialect;
        std::vector<std::string> missing;
    } cases[] = {
        {"every script index",
         {kChannel, kTend, kEnd, kEvents, kSiteChan},
         true,
         IndexDialect::PostgreSQL,
         {}},
        {"no TEND index while TEND is used",
         {kChannel, kEnd, kEvents, kSiteChan},
         true,
         IndexDialect::PostgreSQL,
         {tendIndex}},
        {"TEND index not needed without TEND",
         {kChannel, kEnd, kEvents, kSiteChan},
         false,
         IndexDialect::PostgreSQL,
         {}},
        {"end expression missing, PostgreSQL writes it in parentheses",
         {kChannel, kTend, kEvents, kSiteChan},
         false,
         IndexDialect::PostgreSQL,
         {"CREATE INDEX FILELIST_CHANNEL_END ON FILELIST (STA, CH, (TBEGIN+TQTY))"}},
        {"end expression missing, SQLite writes it bare",
         {kChannel, kTend, kEvents, kSiteChan},
         false,
         IndexDialect::SQLite,
         {"CREATE INDEX FILELIST_CHANNEL_END ON FILELIST (STA, CH, TBEGIN+TQTY)"}},
        {"a server without expression keys is told to use TEND, with LCODE in the key",
         {kChannel, kTend, kEvents, kSiteChan},
         false,
         IndexDialect::Other,
         {tendWithLcode}},
        {"no TEND index on a server without expression keys",
         {kChannel, kEvents, kSiteChan},
         true,
         IndexDialect::Other,
         {tendWithLcode}},
        {"LCODE between the channel and the time serves too",
         {{"FILELIST", "A", {"STA", "CH", "LCODE", "TBEGIN"}},
          {"FILELIST", "B", {"STA", "CH", "LCODE", "TEND"}},
          kEvents,
          kSiteChan},
         true,
         IndexDialect::Other,
         {}},
        {"channel before station, names in another case",
         {{"FileList", "a", {"Ch", "Sta", "tBegin"}},
          {"FileList", "b", {"ch", "sta", "tEnd"}},
          {"EventList", "c", {"sta", "tbegin"}},
          {"SiteChan", "d", {"chan", "sta"}}},
         true,
         IndexDialect::Other,
         {}},
        {"a station-only index does not serve the channel's files",
         {{"FILELIST", "A", {"STA", "TBEGIN"}}, kTend, kEvents, kSiteChan},
         true,
         IndexDialect::SQLite,
         {channelIndex}},
        {"the time first does not serve a channel's range",
         {{"FILELIST", "A", {"TBEGIN", "STA", "CH"}}, kTend, kEvents, kSiteChan},
         true,
         IndexDialect::SQLite,
         {channelIndex}},
        {"an index of another table does not count",
         {{"ARRIVAL", "A", {"STA", "CH", "TBEGIN"}}, kTend, kEvents, kSiteChan},
         true,
         IndexDialect::SQLite,
         {channelIndex}},
        {"nothing at all",
         {},
         true,
         IndexDialect::SQLite,
         {channelIndex, tendIndex, "CREATE INDEX EVENTLIST_STATION ON EVENTLIST (STA, TBEGIN)",
          "CREATE INDEX SITECHAN_CHANNEL ON SITECHAN (STA, CHAN)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Matching ignores the case of names and the order of STA and CH, and LCODE may sit
        // between the channel and the time. An index counts only for its own table and only with
        // the channel columns before the time. With TEND in use the end expression is not asked
        // for. Without TEND, PostgreSQL and SQLite need the expression index, while the Other
        // dialect gets the TEND index with LCODE in the key. Missing statements come in the fixed
        // order the last case lists.
        EXPECT_EQ(c.missing,
                  Statements(MissingCatalogueIndexes(schema, c.have, c.useTend, c.dialect)));
    }
}

TEST(CatalogueIndexes, DialectOfTheServersName) {
    // Only SQLite and PostgreSQL select their own dialect here; MariaDB, MySQL and an empty name
    // all fall to Other.
    EXPECT_EQ(IndexDialect::SQLite, DialectOfServer("SQLite"));
    EXPECT_EQ(IndexDialect::PostgreSQL, DialectOfServer("PostgreSQL"));
    EXPECT_EQ(IndexDialect::Other, DialectOfServer("MariaDB"));
    EXPECT_EQ(IndexDialect::Other, DialectOfServer("MySQL"));
    EXPECT_EQ(IndexDialect::Other, DialectOfServer(""));
}

}  // namespace
}  // namespace kvt
