// Cutting tracks into trips: the stop and gap rules at and around their limits.
#include <gtest/gtest.h>

#include "hostapp/Trips.h"

namespace hostapp {
namespace {

// A track written as moves and stands: "m5" five moving points 30 s apart,
// "s300/60" standing 300 s with a point every 60 s, "g600" no data for 600 s.
std::vector<Position> Build(const std::vector<std::string>& parts, double movingSpeed = 40) {
    std::vector<Position> pts;
    UtcSeconds t = 1270080000;
    double lat = 55.75;
    auto put = [&](double speed) {
        Position p;
        p.time = t;
        p.latitude = lat;
        p.longitude = 37.6;
        p.speed = speed;
        pts.push_back(p);
    };
    for (const std::string& part : parts) {
        const int n = std::stoi(part.substr(1));
        if (part[0] == 'm') {
            for (int i = 0; i < n; ++i) {
                if (!pts.empty()) t += 30;
                lat += 0.001;
                put(movingSpeed);
            }
        } else if (part[0] == 's') {
            const int every = std::stoi(part.substr(part.find('/') + 1));
            for (int s = 0; s <= n; s += every) {
                if (!pts.empty()) t += s == 0 ? 30 : every;
                put(0);
            }
        } else if (part[0] == 'g') {
            t += n - 30; // the next point comes n seconds after the last one
        }
    }
    return pts;
}

struct TripCase {
    const char* name;
    std::vector<std::string> track;
    std::vector<std::pair<std::size_t, std::size_t>> trips; // (first, count), split
    std::size_t unsplit;                                    // trips without splitting
    double speed = 40;
};

class SplitTrips : public ::testing::TestWithParam<TripCase> {};

TEST_P(SplitTrips, CutsAtStopsAndGaps) {
    const TripCase& c = GetParam();
    const auto pts = Build(c.track, c.speed);
    const auto split = hostapp::SplitTrips(pts, true);
    std::vector<std::pair<std::size_t, std::size_t>> got;
    for (const auto& r : split)
        got.emplace_back(r.first, r.count);
    EXPECT_EQ(got, c.trips);
    EXPECT_EQ(hostapp::SplitTrips(pts, false).size(), c.unsplit);
}

// Points: "m5" is points 0-4; "s300/60" adds six standing points (0, 60 ... 300 s).
INSTANTIATE_TEST_SUITE_P(
    Tracks, SplitTrips,
    ::testing::Values(TripCase{"Empty", {}, {}, 0}, TripCase{"OneMovingPoint", {"m1"}, {}, 1},
                      TripCase{"AllMoving", {"m10"}, {{0, 10}}, 1},
                      // A stop of exactly five minutes cuts; the trips meet at the stop's
                      // first and last points.
                      TripCase{"FiveMinuteStop", {"m5", "s300/60", "m5"}, {{0, 6}, {10, 6}}, 1},
                      TripCase{"HaltUnderFiveMinutes", {"m5", "s240/60", "m5"}, {{0, 15}}, 1},
                      TripCase{"GapOfTenMinutes", {"m5", "g600", "m5"}, {{0, 5}, {5, 5}}, 1},
                      TripCase{"GapJustUnderTenMinutes", {"m5", "g599", "m5"}, {{0, 10}}, 1},
                      TripCase{"OnlyStanding", {"s1800/60"}, {}, 1},
                      TripCase{"StandingThenMoving", {"s600/60", "m5"}, {{10, 6}}, 1},
                      TripCase{"MovingThenStanding", {"m5", "s600/60"}, {{0, 6}}, 1},
                      TripCase{"ThreeTrips",
                               {"m3", "s600/60", "m3", "g900", "m3"},
                               {{0, 4}, {13, 4}, {17, 3}},
                               1},
                      TripCase{"ThreeKmhIsMoving", {"m5"}, {{0, 5}}, 1, 3.0},
                      TripCase{"UnderThreeKmhStands", {"m20"}, {}, 1, 2.9}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST(TripSummary, DistanceSpeedsAndDurations) {
    // 5 moving points 30 s apart (2 minutes), then 6 standing over 5 minutes.
    auto pts = Build({"m5", "s300/60"});
    const TripSummary s = Summarize(pts.data(), pts.size());
    EXPECT_EQ(s.start, pts.front().time);
    EXPECT_EQ(s.end, pts.back().time);
    EXPECT_EQ(s.moveSeconds, 4 * 30 + 30); // the step into the stop still moves
    EXPECT_EQ(s.parkSeconds, 300);
    // 0.001 degree of latitude is about 111 m; five moving points are 4 steps
    // apart, plus none into the stop (the standing points keep the latitude).
    EXPECT_NEAR(s.distanceKm, 4 * 0.1112, 0.002);
    EXPECT_DOUBLE_EQ(s.maxSpeed, 40);
    EXPECT_NEAR(s.averSpeed, s.distanceKm / (150 / 3600.0), 1e-9);
}

} // namespace
} // namespace hostapp
