/*
 * Exercises the time helpers: conversion between epoch seconds and Gregorian calendar fields both
 * ways, the leap-year rule, truncation to a number of decimals, the current UTC time and the two
 * text forms of a time. Split wraps CalendarFromEpoch so each test reads a plain Calendar and,
 * when asked, the success flag. Exhaustive loops walk every day from year one to 2299. Table rows
 * pin named dates, times before the epoch, failure before year one or on NaN or huge input, and
 * the rounding of fractions just below a whole second.
 */
#include "common/time_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {

// Fields as CalendarFromEpoch writes them; seconds also carries the fraction of a second.
struct Calendar {
    int year, month, day, hour, minute;
    float seconds;
};

Calendar Split(double t, int* ok = nullptr) {
    // Every field starts at -1 so a failing call can be seen to leave the outputs untouched. ok is
    // written only when the caller passes a pointer.
    Calendar c{-1, -1, -1, -1, -1, -1.0f};
    const int r = kvt::CalendarFromEpoch(t, c.year, c.month, c.day, c.hour, c.minute, c.seconds);
    if (ok) *ok = r;
    return c;
}

TEST(LeapYear, GregorianRule) {
    struct Row {
        int year;
        bool leap;
        const char* why;
    } rows[] = {
        {2000, true, "divisible by 400"},    {2012, true, "divisible by 4"},
        {1900, false, "century, not 400"},   {2100, false, "century, not 400"},
        {2023, false, "not divisible by 4"}, {1600, true, "divisible by 400"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(kvt::IsLeapYear(r.year), r.leap) << r.year;
    }
}

TEST(EpochConversion, EpochOriginBothWays) {
    EXPECT_EQ(kvt::EpochFromCalendar(1970, 1, 1, 0, 0, 0), 0.0);
    int ok = 0;
    const Calendar c = Split(0, &ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(c.year, 1970);
    EXPECT_EQ(c.month, 1);
    EXPECT_EQ(c.day, 1);
    EXPECT_EQ(c.hour, 0);
    EXPECT_EQ(c.minute, 0);
    EXPECT_EQ(c.seconds, 0.0f);
}

TEST(EpochConversion, FractionOfSecondSurvives) {
    // 1.75 is exact in binary, so the float compares equal. The later check uses EXPECT_NEAR
    // because the 12.25 s rides on an epoch near 1.8e9.
    EXPECT_EQ(Split(1.75).seconds, 1.75f);
    const double t = kvt::EpochFromCalendar(2026, 12, 8, 13, 45, 12.25);
    const Calendar c = Split(t);
    EXPECT_EQ(c.hour, 13);
    EXPECT_EQ(c.minute, 45);
    EXPECT_NEAR(c.seconds, 12.25f, 1e-3f);
}

TEST(EpochConversion, NamedDays) {
    struct Row {
        int year, month, day;
        double epoch;
        const char* why;
    } rows[] = {
        {2000, 2, 29, 951782400.0, "leap day of a 400-year leap year"},
        {2000, 12, 31, 978220800.0, "last day of a 400-year cycle"},
        {2100, 3, 1, 4107542400.0, "March after a century without leap day"},
        {1972, 12, 31, 94608000.0, "last day of the first leap year after the epoch"},
        {2026, 12, 8, 1796688000.0, "an ordinary day"},
    };
    // Worked example for the first row: 1970 to 1999 is 30 years with 7 leap days, or 10957 days.
    // Adding the 59 days of January and February gives 11016 days, and 11016 times 86400 is
    // 951782400.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(kvt::EpochFromCalendar(r.year, r.month, r.day, 0, 0, 0), r.epoch);
        int ok = 0;
        const Calendar c = Split(r.epoch, &ok);
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(c.year, r.year);
        EXPECT_EQ(c.month, r.month);
        EXPECT_EQ(c.day, r.day);
    }
}

// Every day of the years the system works in, both ways, with a time of day
// that differs from day to day.
TEST(EpochConversion, EveryDayFrom1970To2299) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    double expected = 0;
    int failures = 0;
    // expected grows by 86400 per day, so it holds the epoch of the current day's midnight without
    // calling the converter.
    for (int year = 1970; year <= 2299; ++year) {
        for (int month = 1; month <= 12; ++month) {
            const int days = kDays[month - 1] + (month == 2 && kvt::IsLeapYear(year) ? 1 : 0);
            for (int day = 1; day <= days; ++day) {
                // The time of day changes with the day so that hours, minutes and seconds are all
                // exercised; day 25 gives 01:55:25.
                const int hour = day % 24, minute = (day * 7) % 60, second = (day * 13) % 60;
                const double t = kvt::EpochFromCalendar(year, month, day, hour, minute, second);
                const double want = expected + hour * 3600.0 + minute * 60.0 + second;
                const Calendar c = Split(t);
                if (t != want || c.year != year || c.month != month || c.day != day ||
                    c.hour != hour || c.minute != minute || c.seconds != second) {
                    ADD_FAILURE() << year << "-" << month << "-" << day << " gives " << t << " -> "
                                  << c.year << "-" << c.month << "-" << c.day;
                    // Stops after the sixth failure so a systematic error does not flood the
                    // output.
                    if (++failures > 5) return;
                }
                expected += 86400.0;
            }
        }
    }
    // After 330 years of days, the running total must equal the converter's own value for
    // 2300-01-01.
    EXPECT_EQ(expected, kvt::EpochFromCalendar(2300, 1, 1, 0, 0, 0));
}

// Every day from 0001-01-01 up to the epoch, counted forward one day at a time.
TEST(EpochConversion, EveryDayFromYearOneTo1970) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int year = 1, month = 1, day = 1;
    int failures = 0;
    // Starts at the first instant of 0001-01-01 and steps one day at a time up to the epoch.
    for (double t = -kvt::kSecondsFrom0001To1970; t < 0; t += 86400.0) {
        // Adding 43200.5 s checks each day at 12:00:00.5, far from both midnights, so rounding
        // cannot move the date. The hour must then be 12.
        const Calendar c = Split(t + 43200.5);
        if (c.year != year || c.month != month || c.day != day || c.hour != 12) {
            ADD_FAILURE() << "expected " << year << "-" << month << "-" << day << " got " << c.year
                          << "-" << c.month << "-" << c.day;
            if (++failures > 5) return;
        }
        const int days = kDays[month - 1] + (month == 2 && kvt::IsLeapYear(year) ? 1 : 0);
        if (++day > days) {
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
    }
    // Only a loop that counted exactly the days from year one to the epoch ends on 1970-01-01.
    EXPECT_EQ(year, 1970);
    EXPECT_EQ(month, 1);
    EXPECT_EQ(day, 1);
}

TEST(EpochConversion, DaysBefore1970BackToYearOne) {
    struct Row {
        double epoch;
        int year, month, day;
        const char* why;
    } rows[] = {
        {-86400.0, 1969, 12, 31, "the day before the epoch"},
        {-2208988800.0, 1900, 1, 1, "1900, a century without leap day"},
        {-62135596800.0, 1, 1, 1, "first day of the calendar"},
        {-62135596800.0 + 365 * 86400.0, 2, 1, 1, "second year"},
        {-12219292800.0, 1582, 10, 15, "proleptic Gregorian date"},
    };
    // Old dates follow the Gregorian rule proleptically. The second-year row adds exactly 365 days
    // because year 1 has no leap day.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        int ok = 0;
        const Calendar c = Split(r.epoch, &ok);
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(c.year, r.year);
        EXPECT_EQ(c.month, r.month);
        EXPECT_EQ(c.day, r.day);
    }
}

TEST(EpochConversion, BeforeYearOneFails) {
    int ok = 1;
    // An hour and half a second before year one begins must fail, and the -1 fields show nothing
    // was written.
    const Calendar c = Split(-62135596800.0 - 3600.5, &ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(c.year, -1);  // untouched
    EXPECT_EQ(c.month, -1);
    EXPECT_EQ(c.day, -1);
    // NaN and 1e300 fail as well instead of giving a date.
    Split(NAN, &ok);
    EXPECT_EQ(ok, 0);
    Split(1e300, &ok);
    EXPECT_EQ(ok, 0);
}

// Two threads splitting different years at once must each get their own
// February: nothing is shared between calls.
TEST(EpochConversion, ReentrantAcrossThreads) {
    // The two instants differ in month, one in a leap February and one in a year without one, so
    // state shared between calls would show as a wrong month or day.
    const double leapDay = kvt::EpochFromCalendar(2000, 2, 29, 12, 0, 0);
    const double march1 = kvt::EpochFromCalendar(2001, 3, 1, 12, 0, 0);
    // Each thread counts into its own element, so the counters need no locking.
    int wrong[2] = {0, 0};
    auto run = [&](double t, int month, int day, int& bad) {
        for (int i = 0; i < 20000; ++i) {
            const Calendar c = Split(t);
            if (c.month != month || c.day != day) ++bad;
        }
    };
    std::thread a(run, leapDay, 2, 29, std::ref(wrong[0]));
    std::thread b(run, march1, 3, 1, std::ref(wrong[1]));
    a.join();
    b.join();
    EXPECT_EQ(wrong[0], 0);
    EXPECT_EQ(wrong[1], 0);
}

TEST(TruncateDecimals, CutsTowardsMinusInfinity) {
    struct Row {
        double x;
        int n;
        double want;
        const char* why;
    } rows[] = {
        {2.999, 2, 2.99, "never rounded up"},
        {-0.001, 2, -0.01, "negative values go down"},
        {100.123456, 4, 100.1234, "catalogue times keep four decimals"},
        {19.999, 2, 19.99, "sample rate keeps two decimals"},
        {5.0, 2, 5.0, "whole numbers stay"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        // EXPECT_DOUBLE_EQ allows a few units in the last place, since values such as 2.99 are not
        // exact in binary. Cutting towards minus infinity turns -0.001 into -0.01 at two decimals.
        EXPECT_DOUBLE_EQ(kvt::TruncateDecimals(r.x, r.n), r.want);
    }
}

TEST(UtcNow, WholeSecondsNearSystemClock) {
    const double now = kvt::UtcNow();
    // The value must have no fraction and lie within 2 s of time(nullptr), which allows for a
    // second boundary between the two reads.
    EXPECT_EQ(now, std::floor(now));
    const double system = static_cast<double>(std::time(nullptr));
    EXPECT_NEAR(now, system, 2.0);
}

TEST(TimeText, BothForms) {
    const double t = kvt::EpochFromCalendar(2026, 12, 8, 9, 5, 7.25);
    // The date follows the time, day first: 7.25 s shows as 07.25 with hundredths and as 07 in
    // whole seconds.
    EXPECT_EQ(kvt::FormatTimeHundredths(t), "09:05:07.25 08/12/2026");
    EXPECT_EQ(kvt::FormatTimeSeconds(t), "09:05:07 08/12/2026");
    // The epoch itself formats as midnight of 01/01/1970, and a time before year one yields no
    // text.
    EXPECT_EQ(kvt::FormatTimeSeconds(0), "00:00:00 01/01/1970");
    EXPECT_EQ(kvt::FormatTimeSeconds(-62135596800.0 - 10), "");
}

// Times just below a whole second stay in their second, minute and day: the
// fraction is taken before the calendar offset of 62 billion seconds is added
// (after it a double resolves only 2^-17 s).
TEST(EpochConversion, JustBelowAWholeSecondStaysInItsSecond) {
    struct Row {
        double t;
        const char* seconds;     // FormatTimeSeconds
        const char* hundredths;  // FormatTimeHundredths
        const char* why;
    } rows[] = {
        {4107542399.999999, "23:59:59 28/02/2100", "00:00:00.00 01/03/2100",
         "last microsecond of February 2100 (no leap day)"},
        {951868799.9999999, "23:59:59 29/02/2000", "00:00:00.00 01/03/2000",
         "last instant of a leap day"},
        {1700000000.0 - 1e-6, "22:13:19 14/11/2023", "22:13:20.00 14/11/2023",
         "a microsecond before a whole second"},
        {1700000000.0 - 0.004, "22:13:19 14/11/2023", "22:13:20.00 14/11/2023",
         "4 ms before a whole second rounds up in hundredths only"},
        {1700000000.0 - 0.006, "22:13:19 14/11/2023", "22:13:19.99 14/11/2023",
         "6 ms before a whole second"},
        {-0.25, "23:59:59 31/12/1969", "23:59:59.75 31/12/1969",
         "a negative epoch keeps a positive fraction"},
    };
    // Whole seconds are truncated while hundredths are rounded, so 19.996 s shows as 19 in one
    // form and 20.00 in the other, while 19.994 stays 19.99.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(kvt::FormatTimeSeconds(r.t), r.seconds);
        EXPECT_EQ(kvt::FormatTimeHundredths(r.t), r.hundredths);
        const Calendar c = Split(r.t);
        // Whatever the rounding in the text, the float seconds stay in the range from 0 up to but
        // not including 60.
        EXPECT_LT(c.seconds, 60.0f);
        EXPECT_GE(c.seconds, 0.0f);
    }
    // The fraction survives to single precision whatever the epoch.
    const Calendar c = Split(1700000000.0 + 0.0695);
    // A tolerance of 4e-6 is about two float steps near 20 s, where one step is about 1.9e-6, so
    // only the conversion to float may lose precision.
    EXPECT_NEAR(c.seconds, 20.0695f, 4e-6f);
}

// The seconds of the time with hundredths have two digits before the point,
// and rounding carries into the minute (never "60.00").
TEST(TimeText, HundredthsAlwaysTwoDigitsAndNeverSixty) {
    const double day = kvt::EpochFromCalendar(2026, 12, 8, 0, 0, 0);
    struct Row {
        double t;
        const char* text;
        const char* why;
    } rows[] = {
        {day + 12 * 3600 + 9 * 60 + 8, "12:09:08.00 08/12/2026", "one-digit seconds padded"},
        {day + 9 * 3600 + 33 * 60 + 59.996, "09:34:00.00 08/12/2026",
         "rounding up carries into the minute"},
        {day + 23 * 3600 + 59 * 60 + 59.999, "00:00:00.00 09/12/2026", "and into the next day"},
        {day + 0.004, "00:00:00.00 08/12/2026", "rounds down below half a hundredth"},
        {day + 59.994, "00:00:59.99 08/12/2026", "just below the carry"},
    };
    // 59.996 s rounds to 60.00, which must carry into 09:34:00.00. 59.999 at 23:59 carries through
    // midnight into 09/12, 0.004 rounds down to .00, and 59.994 stays .99.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(kvt::FormatTimeHundredths(r.t), r.text);
    }
}

}  // namespace
