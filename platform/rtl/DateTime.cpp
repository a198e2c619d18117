/*
 * Converts between TDateTime and calendar and clock fields, and formats such values as text; a
 * TDateTime counts days from 30.12.1899, with the time of day as its fraction. Each decoding goes
 * through SplitValue, which rounds to the millisecond and puts the sign on the day alone, so -1.25
 * is the day before the epoch at 06:00. Now reads a clock installed by SetClock, or the local
 * clock when none is set. The time separator is read from the system once and then cached.
 */
#include "platform/rtl/DateTime.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <string>

#include "platform/rtl/Exception.h"
#include "platform/rtl/LocalClock.h"

namespace {

constexpr std::int64_t MSecsPerDay = 86'400'000;
// 30.12.1899 counted from 01.01.1970.
constexpr std::int64_t EpochShift = -25'569;

// Days from 01.01.1970 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Counts years from March so the leap day ends the year: February 2024 is taken as year 2023.
    y -= m <= 2;
    // Floor division for negative years: y = -1 gives era -1, not 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year: 1 March gives 0, and 1 January (m = 1, shifted to 10) gives
    // (1530 + 2) / 5 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 moves the origin from 1 March of year 0 to 1 January 1970.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

TDateParts CivilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp + (mp < 10 ? 3 : -9);
    // January and February belong to the next civil year; day 0 comes back as 1970-01-01.
    return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

bool IsLeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

// The value as a day number and a millisecond of that day, rounded to the millisecond.
struct Split {
    std::int64_t day;
    std::int64_t msec;
};

Split SplitValue(TDateTime value) {
    // Rejects NaN, infinities and values beyond three million days, which keeps the millisecond
    // count well inside 64 bits.
    if (!std::isfinite(value.Val) || std::fabs(value.Val) > 3.0e6)
        throw EConvertError(std::string_view("Недопустимое значение даты и времени"));
    // Rounding may carry into the next day: 0.99999999999 gives 86400000 ms, so day 1 and msec 0.
    const std::int64_t total = std::llround(std::fabs(value.Val) * MSecsPerDay);
    const std::int64_t days = total / MSecsPerDay;
    // The sign goes on the day only: -1.25 splits into day -1 and 21600000 ms.
    return {value.Val < 0 ? -days : days, total % MSecsPerDay};
}

std::mutex clockMutex;
TClockFunction clockFunction;

std::atomic<char16_t> timeSeparator{0};

TDateTime SystemNow() {
    const LocalClockReading r = ReadLocalClock();
    return EncodeDateTime(r.year, r.month, r.day, r.hour, r.minute, r.second, r.msec);
}

void AppendNumber(UnicodeString& out, long long n, int width) {
    // Pads after the sign: -5 at width 2 gives -05.
    std::string digits = std::to_string(n < 0 ? -n : n);
    if (n < 0) out += u'-';
    for (int i = static_cast<int>(digits.size()); i < width; ++i)
        out += u'0';
    for (char c : digits)
        out += static_cast<char16_t>(c);
}

} // namespace

TDateTime EncodeDate(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month))
        throw EConvertError(std::string_view("Недопустимая дата"));
    return static_cast<double>(
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - EpochShift);
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        msec < 0 || msec > 999)
        throw EConvertError(std::string_view("Недопустимое время"));
    return static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + msec) / MSecsPerDay;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
    return CombineDateTime(EncodeDate(year, month, day), EncodeTime(hour, minute, second, msec));
}

TDateParts DecodeDate(TDateTime value) {
    return CivilFromDays(SplitValue(value).day + EpochShift);
}

TTimeParts DecodeTime(TDateTime value) {
    const std::int64_t ms = SplitValue(value).msec;
    return {static_cast<int>(ms / 3'600'000), static_cast<int>(ms / 60'000 % 60),
            static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000)};
}

void SetClock(TClockFunction clock) {
    std::lock_guard<std::mutex> lock(clockMutex);
    clockFunction = std::move(clock);
}

TDateTime Now() {
    TClockFunction clock;
    {
        std::lock_guard<std::mutex> lock(clockMutex);
        // The clock is copied under the lock and called outside it, so a clock that calls SetClock
        // does not deadlock.
        clock = clockFunction;
    }
    return clock ? clock() : SystemNow();
}

TDateTime Date() {
    return DateOf(Now());
}

TDateTime DateOf(TDateTime value) {
    return static_cast<double>(SplitValue(value).day);
}

TDateTime TimeOf(TDateTime value) {
    return static_cast<double>(SplitValue(value).msec) / MSecsPerDay;
}

TDateTime CombineDateTime(TDateTime day, TDateTime timeOfDay) {
    const double d = DateOf(day);
    const double t = TimeOf(timeOfDay);
    // The fraction grows away from zero on negative days: day -1 with 06:00 is -1.25.
    return d < 0 ? d - t : d + t;
}

TDateTime IncDay(TDateTime value, int days) {
    // Works on the split parts, so IncDay(0.25, -2) gives -2.25, still 06:00, where plain addition
    // would give -1.75.
    const Split s = SplitValue(value);
    return CombineDateTime(static_cast<double>(s.day + days),
                           static_cast<double>(s.msec) / MSecsPerDay);
}

int DayOfTheWeek(TDateTime value) {
    // 30.12.1899 was a Saturday (6).
    const std::int64_t r = ((SplitValue(value).day + 5) % 7 + 7) % 7;
    return static_cast<int>(r) + 1;
}

int DayOf(TDateTime value) {
    return DecodeDate(value).Day;
}

char16_t TimeSeparator() {
    char16_t separator = timeSeparator.load();
    if (separator == 0) {
        separator = ReadTimeSeparator();
        char16_t none = 0;
        // Stores only if the value is still unset, so a separator set by SetTimeSeparator
        // meanwhile is kept.
        timeSeparator.compare_exchange_strong(none, separator);
    }
    return separator;
}

void SetTimeSeparator(char16_t separator) {
    timeSeparator.store(separator);
}

UnicodeString FormatDateTime(std::u16string_view pattern, TDateTime value) {
    const TDateParts d = DecodeDate(value);
    const TTimeParts t = DecodeTime(value);
    UnicodeString out;
    bool afterHour = false;
    std::size_t i = 0;
    auto run = [&](char16_t c) {
        std::size_t n = 0;
        // ORing 0x20 folds ASCII capitals, so yY counts as a run of two.
        while (i + n < pattern.size() && (pattern[i + n] | 0x20) == c)
            ++n;
        return n;
    };
    while (i < pattern.size()) {
        const char16_t c = pattern[i];
        const char16_t lower = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c | 0x20) : c;
        std::size_t n = 1;
        switch (lower) {
        case u'y':
            n = run(u'y');
            // One or two y give the last two digits (2024 gives 24); three or more give all four.
            if (n <= 2)
                AppendNumber(out, d.Year % 100, 2);
            else
                AppendNumber(out, d.Year, 4);
            afterHour = false;
            break;
        case u'm':
            n = run(u'm');
            // After an hour, m means minutes: hh:mm shows minutes and dd.mm the month. Only y, m
            // and d reset this.
            if (afterHour)
                AppendNumber(out, t.Minute, n >= 2 ? 2 : 1);
            else
                AppendNumber(out, d.Month, n >= 2 ? 2 : 1);
            afterHour = false;
            break;
        case u'd':
            n = run(u'd');
            AppendNumber(out, d.Day, n >= 2 ? 2 : 1);
            afterHour = false;
            break;
        case u'h':
            n = run(u'h');
            AppendNumber(out, t.Hour, n >= 2 ? 2 : 1);
            afterHour = true;
            break;
        case u'n':
            n = run(u'n');
            AppendNumber(out, t.Minute, n >= 2 ? 2 : 1);
            break;
        case u's':
            n = run(u's');
            AppendNumber(out, t.Second, n >= 2 ? 2 : 1);
            break;
        case u'z':
            n = run(u'z');
            AppendNumber(out, t.MSec, n >= 3 ? 3 : 1);
            break;
        case u'"':
        case u'\'': {
            const std::size_t end = pattern.find(c, i + 1);
            // An unclosed quote takes the rest of the pattern as literal text.
            const std::size_t stop = end == std::u16string_view::npos ? pattern.size() : end;
            out.append(pattern.substr(i + 1, stop - i - 1));
            // Skips both quotes: 'at' at the start gives n = 4.
            n = stop - i + (end == std::u16string_view::npos ? 0 : 1);
            break;
        }
        case u':':
            // A colon prints the current time separator, not a literal colon.
            out += TimeSeparator();
            break;
        default:
            out += c;
            break;
        }
        i += n;
    }
    return out;
}

UnicodeString FormatFloat(std::u16string_view pattern, double value) {
    // Only the count of zeros is used, as the minimum width of the rounded integer: 000 with 7.6
    // gives 008.
    int zeros = 0;
    for (char16_t c : pattern)
        if (c == u'0') ++zeros;
    UnicodeString out;
    AppendNumber(out, std::llround(value), zeros);
    return out;
}
