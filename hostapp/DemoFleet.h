// The demo fleet that a new user's host starts with: a few groups (one of them
// empty), a dozen vehicles with Russian models and plates, and ten weeks of
// positions ending with the given day, with trips and stops every day.
//
// The content depends only on the day: the generator is seeded and uses integer
// arithmetic alone, so every machine makes the same fleet for the same day.
// Times are laid out on the civil day as UTC (a vehicle leaves its base between
// 06:00 and 08:00 UTC), independent of this machine's time zone.
#pragma once

#include <string>

namespace hostapp {

struct CivilDay {
    int year = 0, month = 0, day = 0;
};

inline constexpr int kDemoFleetDays = 70; // six weeks plus the whole previous month

// Writes the demo fleet into path under a temporary name in the same folder and
// renames it into place, so a half-made database is never opened. Throws
// StoreError on failure and leaves no file behind.
void MakeDemoFleet(const std::string& path, CivilDay lastDay);

// The local date of this machine today.
CivilDay LocalToday();
std::string DayText(CivilDay d); // "2026-12-11", kept in the store's meta table

} // namespace hostapp
