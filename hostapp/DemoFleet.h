// The demo fleet that a new user's host starts with: a few groups (one of them
// empty), a dozen vehicles with Russian models and plates, and ten weeks of
// positions up to the given day, with trips and stops every day.
//
// The days are laid out on this machine's wall clock (a vehicle leaves its base
// between 06:00 and 08:00 local time), so "today" has its trips in every zone.
// Apart from that, the content depends only on the day: the generator is seeded
// and uses integer arithmetic alone, so machines in the same zone make the same
// fleet for the same day, and under UTC it is always the same file content.
//
// The fleet also holds the day after the given one: an activated host lives as
// long as the user's session, and one left running over midnight keeps finding
// tracks for its new "today".
#pragma once

#include <string>

namespace hostapp {

struct CivilDay {
    int year = 0, month = 0, day = 0;
};

inline constexpr int kDemoFleetDays = 70; // six weeks plus the whole previous month
inline constexpr int kDemoFleetDaysAhead = 1;

// Writes the demo fleet into path under a temporary name in the same folder and
// renames it into place, so a half-made database is never opened. Throws
// StoreError on failure and leaves no file behind.
void MakeDemoFleet(const std::string& path, CivilDay today);

// The local date of this machine today.
CivilDay LocalToday();
std::string DayText(CivilDay d); // "2026-12-11", kept in the store's meta table

} // namespace hostapp
