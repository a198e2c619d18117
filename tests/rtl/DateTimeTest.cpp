/*
 * Checks the calendar and clock functions, which share one value: a serial day count from
 * 30.12.1899, with the time of day as its fraction. Dates encode to that count and decode back,
 * and days or hours that do not exist throw EConvertError. A value splits into a whole day and a
 * forward-counting time of day, even before the epoch. FormatDateTime renders pattern letters,
 * rounding to the whole second. The time separator and the clock are process-wide settings; each
 * test that changes one resets it with 0 or nullptr, so later tests see the regional separator and
 * the real clock again.
 */
#include <gtest/gtest.h>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"

namespace {

// Converts results to UTF-8, so EXPECT_EQ compares them with narrow literals and failures print
// readably.
std::string U8(const UnicodeString& s) {
    return ToUtf8(s);
}

struct CalendarCase {
    int year, month, day;
    double serial;
    int isoWeekday;
};

// Serial numbers of the 1899 epoch; weekdays checked against a calendar.
const CalendarCase kCalendar[] = {
    {1899, 12, 30, 0, 6},    {1899, 12, 29, -1, 5},   {1900, 1, 1, 2, 1},
    {1900, 3, 1, 61, 4},     {2000, 2, 29, 36585, 2}, {2009, 12, 31, 40178, 4},
    {2010, 1, 1, 40179, 5},  {2010, 3, 1, 40238, 1},  {2010, 4, 12, 40280, 1},
    {2010, 4, 14, 40282, 3}, {2010, 4, 18, 40286, 7}, {2012, 2, 29, 40968, 3},
    {2012, 3, 1, 40969, 4},  {1800, 1, 1, -36522, 3},
};

TEST(DateTime, EncodesDecodesAndNamesTheWeekday) {
    for (const CalendarCase& c : kCalendar) {
        SCOPED_TRACE(testing::Message() << c.day << "." << c.month << "." << c.year);
        const TDateTime d = EncodeDate(c.year, c.month, c.day);
        EXPECT_DOUBLE_EQ(d.Val, c.serial);
        const TDateParts p = DecodeDate(d);
        EXPECT_EQ(p.Year, c.year);
        EXPECT_EQ(p.Month, c.month);
        EXPECT_EQ(p.Day, c.day);
        EXPECT_EQ(DayOf(d), c.day);
        EXPECT_EQ(DayOfTheWeek(d), c.isoWeekday);
        // The time of day does not change the day or the weekday.
        EXPECT_EQ(DayOfTheWeek(CombineDateTime(d, EncodeTime(23, 59, 59, 0))), c.isoWeekday);
    }
}

TEST(DateTime, RejectsDaysThatDoNotExist) {
    EXPECT_THROW(EncodeDate(2010, 2, 29), EConvertError);
    EXPECT_THROW(EncodeDate(2010, 13, 1), EConvertError);
    EXPECT_THROW(EncodeDate(2010, 4, 31), EConvertError);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    EXPECT_NO_THROW(EncodeDate(2000, 2, 29));
}

TEST(DateTime, SplitsDayAndTimeOfDayAlsoBeforeTheEpoch) {
    struct Case {
        double value, day, time;
    } cases[] = {
        {40282.75, 40282, 0.75},
        {0.5, 0, 0.5},
        {-1.25, -1, 0.25}, // 29.12.1899 6:00: the fraction counts forward
        {-2.5, -2, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The day is taken downward: -1.25 gives day -1 and time 0.25. Recombining must give back
        // -1.25, so CombineDateTime is not plain addition for negative days, where -1 + 0.25 would
        // be -0.75.
        EXPECT_DOUBLE_EQ(DateOf(c.value).Val, c.day);
        EXPECT_DOUBLE_EQ(TimeOf(c.value).Val, c.time);
        EXPECT_DOUBLE_EQ(CombineDateTime(DateOf(c.value), TimeOf(c.value)).Val, c.value);
    }
    const TTimeParts t = DecodeTime(-1.25);
    EXPECT_EQ(t.Hour, 6);
    EXPECT_EQ(U8(FormatDateTime(u"dd.mm.yyyy hh:mm:ss", -1.25)), "29.12.1899 06:00:00");
}

TEST(DateTime, AddsDaysKeepingTheTimeOfDay) {
    const TDateTime t = EncodeDateTime(2010, 1, 1, 8, 30, 0, 0);
    // 1.1.2010 minus one day is 31.12.2009; plus 59 days passes January's 31 and February's 28 to
    // land on 1 March.
    EXPECT_EQ(U8(FormatDateTime(u"dd.mm.yyyy hh:mm:ss", IncDay(t, -1))), "31.12.2009 08:30:00");
    EXPECT_EQ(U8(FormatDateTime(u"dd.mm.yyyy hh:mm:ss", IncDay(t, 59))), "01.03.2010 08:30:00");
    // Crossing the epoch backwards keeps 8:30 as the time of day.
    EXPECT_EQ(U8(FormatDateTime(u"dd.mm.yyyy hh:mm",
                                IncDay(EncodeDateTime(1899, 12, 31, 8, 30, 0, 0), -3))),
              "28.12.1899 08:30");
}

TEST(DateTime, FormatsThePatternsOfTheSystem) {
    struct Case {
        TDateTime value;
        const char16_t* pattern;
        const char* expected;
    } cases[] = {
        {EncodeDateTime(2010, 4, 1, 0, 0, 0, 0), u"yyyy.mm.dd_hh-mm-ss", "2010.04.01_00-00-00"},
        {EncodeDateTime(2010, 4, 2, 0, 0, 0, 0), u"yyyy.mm.dd_hh-mm-ss", "2010.04.02_00-00-00"},
        {EncodeDateTime(2010, 4, 14, 17, 5, 9, 0), u"dd.mm.yyyy hh:mm:ss", "14.04.2010 17:05:09"},
        {EncodeDateTime(2009, 12, 31, 23, 59, 59, 0), u"dd.mm.yyyy hh:mm:ss",
         "31.12.2009 23:59:59"},
        {EncodeDateTime(2010, 4, 14, 7, 5, 0, 0), u"H:mm", "7:05"},
        {EncodeDateTime(2010, 4, 14, 7, 5, 0, 0), u"d.m.yy h:n:s", "14.4.10 7:5:0"},
        {EncodeDate(2010, 4, 14), u"'date' dd\"/\"mm", "date 14/04"},
        // 10:00 is not exactly representable; it must not show as 09:59:59.
        {40282.0 + 10.0 / 24.0, u"hh:mm:ss", "10:00:00"},
        // Half a millisecond before midnight rounds into the next day, whole.
        {40282.0 + (86400000.0 - 0.4) / 86400000.0, u"dd.mm.yyyy hh:mm:ss", "15.04.2010 00:00:00"},
        // 0.7 s before the next second still shows the second it is in.
        {40282.0 + (3600000.0 + 700.0) / 86400000.0, u"hh:mm:ss", "01:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(U8(FormatDateTime(c.pattern, c.value)), c.expected);
    }
}

// ':' in a pattern is the user's regional time separator; quoted, it stays.
TEST(DateTime, TheTimeSeparatorIsTheRegionalOne) {
    const TDateTime t = EncodeDateTime(2010, 4, 14, 17, 5, 9, 0);
    // Only an unquoted ':' takes the separator; the '.' and '-' written in the patterns stay
    // literal, as the third check shows.
    SetTimeSeparator(u'.');
    EXPECT_EQ(U8(FormatDateTime(u"dd.mm.yyyy hh:mm:ss", t)), "14.04.2010 17.05.09");
    EXPECT_EQ(U8(FormatDateTime(u"hh':'nn", t)), "17:05");
    EXPECT_EQ(U8(FormatDateTime(u"yyyy.mm.dd_hh-mm-ss", t)), "2010.04.14_17-05-09");
    // 0 clears the override, so the regional separator returns; a '.' left set would change every
    // later format in the process.
    SetTimeSeparator(0);
    // The test machines' regional settings are Russian, whose separator is ':'.
    EXPECT_EQ(TimeSeparator(), u':');
    EXPECT_EQ(U8(FormatDateTime(u"hh:mm:ss", t)), "17:05:09");
}

TEST(DateTime, FormatFloatPadsToFiveDigitsAndKeepsLongerNumbers) {
    struct Case {
        double value;
        const char* expected;
    } cases[] = {
        {123, "00123"}, {0, "00000"}, {99999, "99999"}, {1234567, "1234567"}, {-42, "-00042"}};
    // The five zeros set a minimum width; a minus sign goes before the padding, and longer numbers
    // are not cut.
    for (const Case& c : cases)
        EXPECT_EQ(U8(FormatFloat(u"00000", c.value)), c.expected);
}

TEST(DateTime, TodayComesFromTheSettableClock) {
    // While this lambda is set, Date and Now read it; Date drops the 13:45 and keeps the day's
    // start.
    SetClock([] { return EncodeDateTime(2010, 4, 14, 13, 45, 0, 0); });
    EXPECT_DOUBLE_EQ(Date().Val, EncodeDate(2010, 4, 14).Val);
    EXPECT_EQ(U8(FormatDateTime(u"hh:mm", Now())), "13:45");
    // nullptr puts the real clock back, which later tests rely on.
    SetClock(nullptr);
    EXPECT_GT(Date().Val, EncodeDate(2020, 1, 1).Val); // the real clock again
}

} // namespace
