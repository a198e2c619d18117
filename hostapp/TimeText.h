// Times of the host. The store keeps every position time as UTC seconds since
// 1970; the module speaks the dispatcher's local wall-clock time in the text
// form "dd.mm.yyyy hh:mm:ss". These helpers convert between the two.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hostapp {

using UtcSeconds = std::int64_t;

// Days since 1970-01-01 of a civil (proleptic Gregorian) date, and back.
std::int64_t DaysFromCivil(int year, int month, int day);
void CivilFromDays(std::int64_t days, int& year, int& month, int& day);

// The start of civil day `days` (days since 1970-01-01) on this machine's
// wall clock: local midnight, or the first moment after it where a summer-time
// change skips midnight.
UtcSeconds LocalDayStart(std::int64_t days);

// "dd.mm.yyyy hh:mm:ss" read as local wall-clock time of this machine (the TZ
// environment decides). Anything else - a wrong length, a letter, 31.02, 24:00
// - gives nothing.
std::optional<UtcSeconds> ParseLocalText(std::u16string_view text);
// The same form, written in local time.
std::string FormatLocalText(UtcSeconds t);

// "2010-04-01T12:00:00Z"
std::string FormatUtcIso(UtcSeconds t);
// Days since 30 December 1899, the time of day as the fraction (UTC).
double UtcToDateTime(UtcSeconds t);
// "hh:mm:ss" of a duration; hours go past 24 when they must.
std::string FormatDuration(std::int64_t seconds);

} // namespace hostapp
