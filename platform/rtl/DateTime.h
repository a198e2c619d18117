// TDateTime and its date functions: days since 30 December 1899 as a double,
// the time of day as the fraction. Before that day the whole part is negative
// and the fraction still counts forward from midnight (-1.25 is 29.12.1899 6:00).
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/rtl/Strings.h"

class TDateTime {
public:
    constexpr TDateTime() = default;
    constexpr TDateTime(double value) : Val(value) {}
    constexpr operator double() const { return Val; }

    double Val = 0.0;
};

struct TDateParts {
    int Year, Month, Day;
};
struct TTimeParts {
    int Hour, Minute, Second, MSec;
};

// Throw EConvertError for a day or time that does not exist.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);
// Both decode from the value rounded to the millisecond, so 0.4166666 is 10:00:00.000,
// and a time that rounds up to midnight moves to the next day.
TDateParts DecodeDate(TDateTime value);
TTimeParts DecodeTime(TDateTime value);

// The system clock, local time. Tests replace it with SetClock; an empty
// function gives the system clock back.
using TClockFunction = std::function<TDateTime()>;
void SetClock(TClockFunction clock);
TDateTime Now();
TDateTime Date(); // today, 0:00

TDateTime DateOf(TDateTime value); // the day, 0:00
TDateTime TimeOf(TDateTime value); // the time of day on 30.12.1899
// The value's time of day on another day (the date pickers keep one, replace the other).
TDateTime CombineDateTime(TDateTime day, TDateTime timeOfDay);
TDateTime IncDay(TDateTime value, int days);
int DayOfTheWeek(TDateTime value); // ISO 8601: Monday 1 ... Sunday 7
int DayOf(TDateTime value);        // day of the month, 1 ... 31

// The time separator FormatDateTime writes for ':': the user's regional one
// (read once), or the one set here; 0 gives the regional one back.
char16_t TimeSeparator();
void SetTimeSeparator(char16_t separator);

// Patterns: d dd m mm yy yyyy h hh n nn s ss z zzz; "m"/"mm" right after an hour
// means minutes; ':' is the time separator; text in "..." or '...' as it stands;
// any other character as it stands. Seconds are shown whole (not rounded up).
UnicodeString FormatDateTime(std::u16string_view pattern, TDateTime value);
// Number patterns of '0' (a digit always shown) and '#' (a digit if needed):
// "00000" gives 00123 for 123 and 1234567 in full. The value is rounded to an integer.
UnicodeString FormatFloat(std::u16string_view pattern, double value);
