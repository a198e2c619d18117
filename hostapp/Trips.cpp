#include "hostapp/Trips.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace hostapp {

std::vector<TripRange> SplitTrips(const std::vector<Position>& pts, bool split) {
    std::vector<TripRange> trips;
    const std::size_t n = pts.size();
    if (n == 0) return trips;
    if (!split) {
        trips.push_back({0, n});
        return trips;
    }
    // Mark the points that stand inside a stop; a trip's edges are the stop's
    // outer points.
    std::vector<bool> inStop(n, false);
    for (std::size_t i = 0; i < n;) {
        if (pts[i].speed >= kStopSpeed) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j + 1 < n && pts[j + 1].speed < kStopSpeed &&
               pts[j + 1].time - pts[j].time < kGapSeconds)
            ++j;
        if (pts[j].time - pts[i].time >= kStopSeconds)
            for (std::size_t k = i; k <= j; ++k)
                inStop[k] = true;
        i = j + 1;
    }
    // Walk the points: a trip starts at the last stop point (or a point after a
    // gap) and ends at the first stop point after movement (or before a gap).
    std::size_t start = 0;
    bool moved = false;
    auto close = [&](std::size_t endIncl) {
        if (moved && endIncl > start) trips.push_back({start, endIncl - start + 1});
        moved = false;
    };
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && pts[i].time - pts[i - 1].time >= kGapSeconds) {
            close(i - 1);
            start = i;
        }
        if (inStop[i]) {
            if (moved) close(i);
            start = i; // the trip after this stop begins at its last point
        } else if (pts[i].speed >= kStopSpeed) {
            moved = true;
        }
    }
    close(n - 1);
    return trips;
}

double DistanceKm(const Position& a, const Position& b) {
    constexpr double kR = 6371.0088, kRad = std::numbers::pi / 180.0;
    const double dLat = (b.latitude - a.latitude) * kRad, dLon = (b.longitude - a.longitude) * kRad;
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(a.latitude * kRad) * std::cos(b.latitude * kRad) *
                         std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * kR * std::asin(std::min(1.0, std::sqrt(h)));
}

TripSummary Summarize(const Position* p, std::size_t n) {
    TripSummary s;
    if (n == 0) return s;
    s.start = p[0].time;
    s.end = p[n - 1].time;
    for (std::size_t i = 0; i < n; ++i)
        s.maxSpeed = std::max(s.maxSpeed, p[i].speed);
    for (std::size_t i = 1; i < n; ++i) {
        const std::int64_t dt = p[i].time - p[i - 1].time;
        if (dt >= kGapSeconds) continue;
        s.distanceKm += DistanceKm(p[i - 1], p[i]);
        if (p[i].speed >= kStopSpeed || p[i - 1].speed >= kStopSpeed)
            s.moveSeconds += dt;
        else
            s.parkSeconds += dt;
    }
    if (s.moveSeconds > 0) s.averSpeed = s.distanceKm / (s.moveSeconds / 3600.0);
    return s;
}

} // namespace hostapp
