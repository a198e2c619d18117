// Cutting a vehicle's track into trips, and the summary of a trip.
//
// The rule: a stop is a run of points below 3 km/h lasting five minutes or more
// (from its first point to its last), or a gap in the data of ten minutes or
// more. Shorter halts (lights, jams) stay inside a trip. A trip runs from the
// last point of the stop before it to the first point of the stop after it, so
// consecutive trips meet where the vehicle stood; a stretch with no point at
// 3 km/h or more is no trip. Unsplit, the whole period is one trip when it has
// any point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hostapp/FleetStore.h"

namespace hostapp {

inline constexpr double kStopSpeed = 3.0;            // km/h
inline constexpr std::int64_t kStopSeconds = 5 * 60; // a halt this long is a stop
inline constexpr std::int64_t kGapSeconds = 10 * 60; // no data this long is a stop

struct TripRange {
    std::size_t first = 0, count = 0; // into the period's points
};

std::vector<TripRange> SplitTrips(const std::vector<Position>& points, bool split);

struct TripSummary {
    UtcSeconds start = 0, end = 0;
    double distanceKm = 0, maxSpeed = 0, averSpeed = 0; // average over the moving time
    std::int64_t moveSeconds = 0, parkSeconds = 0;
};

// Between two points the vehicle moved when either is at 3 km/h or more, stood
// otherwise; a gap of ten minutes or more counts as neither.
TripSummary Summarize(const Position* points, std::size_t count);

// Great-circle distance in kilometres.
double DistanceKm(const Position& a, const Position& b);

} // namespace hostapp
