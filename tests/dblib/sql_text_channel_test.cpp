// SQL texts of the monitor's per-channel lookups, compared with the texts
// written out by hand from their templates.
#include "dblib/sql_text_channel.h"

#include "dblib/db_schema.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace kvt::sql {
namespace {

TEST(SampleRateQuery, LocationCodeRuleAndQuoting) {
    const CDbSchema s;
    struct Case {
        const char* why;
        RateSource source;
        const char *station, *channel, *lcode;
        const char* text;
    } cases[] = {
        {"no location code: ??", RateSource::SiteChan, "ABC", "BHZ", "?\?",
         "select SPS from SITECHAN where STA='ABC' and CHAN='BHZ' and (LCODE is null or "
         "LCODE='?\?')"},
        {"no location code: empty", RateSource::SiteChan, "ABC", "BHZ", "",
         "select SPS from SITECHAN where STA='ABC' and CHAN='BHZ' and (LCODE is null or "
         "LCODE='?\?')"},
        {"a location code is compared", RateSource::SiteChan, "ABC", "BHZ", "00",
         "select SPS from SITECHAN where STA='ABC' and CHAN='BHZ' and LCODE='00'"},
        {"a quote in a settings value must not end the SQL literal", RateSource::SiteChan, "O'K",
         "B'", "0'", "select SPS from SITECHAN where STA='O''K' and CHAN='B''' and LCODE='0'''"},
        {"the catalogued files name the channel CH", RateSource::FileList, "ABC", "BHZ", "?\?",
         "select SPS from FILELIST where STA='ABC' and CH='BHZ' and (LCODE is null or "
         "LCODE='?\?')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each quote inside station, channel or code is doubled, so O'K becomes 'O''K' and a code
        // of 0' closes as '0'''. The FileList source switches both the table and the channel
        // column, from CHAN to CH.
        EXPECT_EQ(SampleRateQuery(s, c.source, c.station, c.channel, c.lcode), c.text);
    }
}

TEST(LatestTimeQuery, EndFromTendOrFromBeginAndLength) {
    const CDbSchema s;
    // With true the end is max(TEND). With false it is built from TBEGIN+TQTY, as the second check
    // shows, because no TEND column is read.
    EXPECT_EQ(LatestTimeQuery(s, "ABC", "BHZ", "", true),
              "select max(TEND) as maxt from FILELIST where STA='ABC' and CH='BHZ' and (LCODE is "
              "null or LCODE='?\?')");
    EXPECT_EQ(LatestTimeQuery(s, "ABC", "BHZ", "00", false),
              "select max(TBEGIN+TQTY) as maxt from FILELIST where STA='ABC' and CH='BHZ' and "
              "LCODE='00'");
}

TEST(EventTimesQuery, WindowTimesAndQuotedStation) {
    const CDbSchema s;
    // Both window ends are written with four decimals, 340 as 340.0000 and 940.5 as 940.5000, and
    // the rows come back ordered by start time.
    EXPECT_EQ(EventTimesQuery(s, "A'B", 340, 940.5),
              "select TBEGIN from EVENTLIST where (TBEGIN between 340.0000 and 940.5000) and "
              "STA='A''B' order by TBEGIN");
}

// Every name comes from the registry, in the database's own spelling.
TEST(ChannelQueries, TakeTheRegistrysSpelling) {
    // Only the table and column names copied in here change in the text. STA, CHAN and CH keep
    // their built-in spelling in every expected string below, because no field for them is
    // overwritten.
    CDbSchema s;
    std::strcpy(s.siteChan.name, "SiteChan");
    std::strcpy(s.siteChan.SPS, "sps");
    std::strcpy(s.fileList.name, "FileList");
    std::strcpy(s.fileList.TEND, "tEnd");
    std::strcpy(s.eventList.name, "EventList");
    std::strcpy(s.eventList.TBEGIN, "tBegin");
    EXPECT_EQ(SampleRateQuery(s, RateSource::SiteChan, "A", "B", "01"),
              "select sps from SiteChan where STA='A' and CHAN='B' and LCODE='01'");
    EXPECT_EQ(LatestTimeQuery(s, "A", "B", "01", true),
              "select max(tEnd) as maxt from FileList where STA='A' and CH='B' and LCODE='01'");
    EXPECT_EQ(EventTimesQuery(s, "A", 1, 2),
              "select tBegin from EventList where (tBegin between 1.0000 and 2.0000) and STA='A' "
              "order by tBegin");
}

}  // namespace
}  // namespace kvt::sql
