// The texts of a channel in a pass: the status texts drawn in its band and
// the lines it writes to the event log.
#include "viewer/pass/channel_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace kvt::viewer {
namespace {

TEST(LagText, DayForms) {
    struct Case {
        double lag;
        bool noData;
        const char* text;
    } cases[] = {
        {5400, false, "Отставание данных 01:30:00"},
        {5400.9, false, "Отставание данных 01:30:00"},
        {86400 + 2 * 3600 + 3 * 60 + 4, false, "Отставание данных 1 сутки - 02:03:04"},
        {86400 + 5, true, "Отставание данных 1 сутки - 00:00:05"},
        {5 * 86400, false, "Отставание данных 5 суток - 00:00:00"},
        {5 * 86400, true,
         "В базе нет данных для станции - \"ST\", канала - \"BHZ\" и LCODE - \"??\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LagText(1e9, 1e9 - c.lag, c.noData, "ST", "BHZ", "?\?"), c.text);
    }
}

TEST(StatusTexts, NotDescribedAndFuture) {
    EXPECT_EQ(NotDescribedText("ST", "BHZ", "00"),
              "В базе нет описания для станции - \"ST\" , канала - \"BHZ\" и LCODE - \"00\"");
    CalendarFields t{2026, 12, 8, 7, 5, 9.75f};
    EXPECT_EQ(FutureText("ST", "BHZ", "?\?", t),
              " Data in future (ST :: BHZ :: ?\?) - 07:05:09 08/12/2026 ");
}

// Files catalogued for the window, none readable: told apart from data in the future.
TEST(StatusTexts, NoAccessToTheDataFiles) {
    EXPECT_EQ(NoFileAccessText("ST", "BHZ", "?\?"),
              "Нет доступа к файлам данных станции - \"ST\", канала - \"BHZ\" и LCODE - \"?\?\"");
}

TEST(StatusTexts, CatalogueFailedIsNotNotDescribed) {
    // A channel the database did not answer for may well be described: its text must not say
    // that it is not.
    const std::string failed = CatalogueFailedText("ST", "BHZ", "00");
    EXPECT_EQ(failed, "Нет ответа базы для станции - \"ST\", канала - \"BHZ\" и LCODE - \"00\"");
    EXPECT_NE(failed, NotDescribedText("ST", "BHZ", "00"));
}

TEST(ChannelLogLines, AsTheEventLogShowsThem) {
    ChannelEntry e;
    e.name = "ARU";
    e.ch = "BHZ";
    e.lcode = "??";
    e.filter = "0.50,5.00";
    struct Case {
        std::string line, expected;
    } cases[] = {
        {ChannelCodes(e), "ARU::BHZ::??"},
        {SpanText(e, 1700000340, 1700000940.5), "ARU::BHZ::?? (1700000340.00 - 1700000940.50)"},
        {FilterAppliedLine(e), "Filter [0.50,5.00] applied (ARU::BHZ::?\?)"},
        {IncorrectTimeLine(e, 1700000330.25, 300, 1700000340.9, 600),
         "[WARNING]: Incorrect time. (ARU::BHZ 1700000330.25 - 300.00 (1700000340 - 600))"},
        {UnhandledExceptionLine(e, 340, 940), "Unhandled exception. ARU::BHZ (340.00 - 940.00)"},
        {RatesDifferLine(e), "ARU  ::BHZ  ::?? : SPS from FILELIST differs from SITECHAN"},
        {UnreadableFileLine(e, "/srv/data/ARU/f.dat", "No such file or directory"),
         "[WARNING]: Data file not read (ARU::BHZ::?\?): /srv/data/ARU/f.dat: No such file or "
         "directory"},
        {ChannelCountCutLine(100, 64),
         "[WARNING]: N# = 100 is above 64: channels STA64 and later are not drawn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.line, c.expected);
    }
}

}  // namespace
}  // namespace kvt::viewer
