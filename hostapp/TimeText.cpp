/*
 * Converts between UTC seconds, civil dates and the host's texts. The date arithmetic in
 * DaysFromCivil and CivilFromDays uses no time zone. The local-time functions go through
 * sys::UtcOfLocal and sys::LocalTimeOf, so they follow the machine's zone. FormatUtcIso splits
 * seconds into days and a remainder by floor division before converting the day to a date.
 */
#include "hostapp/TimeText.h"

#include <cstdio>
#include <ctime>

#include "hostapp/HostSystem.h"

namespace hostapp {

std::int64_t DaysFromCivil(int year, int month, int day) {
    // Howard Hinnant's days_from_civil: exact for any year, no tables.
    const std::int64_t y = year - (month <= 2 ? 1 : 0);
    // Floor division for negative years keeps era right before 0000. For 1970-01-01: y is 1969,
    // era 4, yoe 369, doy 306, doe 135080, and 4*146097 + 135080 - 719468 gives 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Months count from March, so a leap day falls last in the year and needs no table.
    const std::int64_t mp = (month + 9) % 12;
    const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Gives a year of era from 0 to 399, removing the leap days counted in doe.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

namespace {

// Reads s[at] to s[at+n-1] unchecked; ParseLocalText has already made the length 19.
bool Digits(std::u16string_view s, std::size_t at, std::size_t n, int& out) {
    out = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < u'0' || s[i] > u'9') return false;
        out = out * 10 + (s[i] - u'0');
    }
    return true;
}

int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The Gregorian leap rule: 1900 has 28 days in February, 2000 has 29.
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
    return kDays[month - 1];
}

} // namespace

std::optional<UtcSeconds> ParseLocalText(std::u16string_view s) {
    // dd.mm.yyyy hh:mm:ss
    if (s.size() != 19 || s[2] != u'.' || s[5] != u'.' || s[10] != u' ' || s[13] != u':' ||
        s[16] != u':')
        return std::nullopt;
    int d, mo, y, h, mi, se;
    if (!Digits(s, 0, 2, d) || !Digits(s, 3, 2, mo) || !Digits(s, 6, 4, y) ||
        !Digits(s, 11, 2, h) || !Digits(s, 14, 2, mi) || !Digits(s, 17, 2, se))
        return std::nullopt;
    // Digits accepts no sign, so no field is negative; this check refuses 31.02 and 24:00. Years
    // below 1900 are refused, which keeps tm_year non-negative.
    if (y < 1900 || mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || h > 23 || mi > 59 ||
        se > 59)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = se;
    tm.tm_isdst = -1; // let the zone rules decide summer time
    std::time_t t = 0;
    // A local time the zone rules cannot map gives nothing.
    if (!sys::UtcOfLocal(tm, &t)) return std::nullopt;
    return static_cast<UtcSeconds>(t);
}

UtcSeconds LocalDayStart(std::int64_t days) {
    int y, mo, d;
    CivilFromDays(days, y, mo, d);
    // The fields left zero put the time at 00:00:00 local.
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_isdst = -1;
    std::time_t t = 0;
    sys::UtcOfLocal(tm, &t);
    return static_cast<UtcSeconds>(t);
}

std::string FormatLocalText(UtcSeconds t) {
    const std::tm tm = sys::LocalTimeOf(static_cast<std::time_t>(t));
    char buf[80];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", tm.tm_mday, tm.tm_mon + 1,
                  tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string FormatUtcIso(UtcSeconds t) {
    // C++ division truncates toward zero, so a negative remainder is moved into the previous day.
    // For t = -1 this gives day -1 and 86399 seconds, written as 1969-12-31T23:59:59Z.
    std::int64_t days = t / 86400, rem = t % 86400;
    if (rem < 0) rem += 86400, --days;
    int y, m, d;
    CivilFromDays(days, y, m, d);
    char buf[80];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", y, m, d, int(rem / 3600),
                  int(rem / 60 % 60), int(rem % 60));
    return buf;
}

double UtcToDateTime(UtcSeconds t) {
    // 25569 is the number of days from 1899-12-30 to 1970-01-01; t = 43200 gives 25569.5.
    return 25569.0 + static_cast<double>(t) / 86400.0;
}

std::string FormatDuration(std::int64_t s) {
    // A negative duration is written as "00:00:00"; hours are not wrapped, so 90061 gives
    // "25:01:01".
    if (s < 0) s = 0;
    char buf[80];
    std::snprintf(buf, sizeof buf, "%02lld:%02d:%02d", static_cast<long long>(s / 3600),
                  int(s / 60 % 60), int(s % 60));
    return buf;
}

} // namespace hostapp
