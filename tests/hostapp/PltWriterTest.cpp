// The PLT writer's lines, as the format lays them out.
#include <gtest/gtest.h>

#include "hostapp/PltWriter.h"
#include "tests/hostapp/HostTestSupport.h"

namespace hostapp {
namespace {

constexpr UtcSeconds kDay = 1270080000; // 01.04.2010 00:00:00 UTC

TEST(TrackFileText, PltHeaderAndPointLine) {
    Position p;
    p.time = kDay + 12 * 3600; // noon: half a day
    p.latitude = 55.75;
    p.longitude = 37.62;
    p.altitude = 100; // metres
    Position q = p;
    q.time += 1;
    q.altitude = kNoAltitude;
    const Position pts[] = {p, q};
    const std::string t = PltText({"x"}, pts, 2);
    EXPECT_EQ(t.substr(0, t.find("0,2,255")),
              "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in Feet\r\n"
              "Reserved 3\r\n");
    EXPECT_NE(t.find("\r\n2\r\n55.750000,37.620000,1,328.1,40269.5000000,01-Apr-10,12:00:00\r\n"),
              std::string::npos);
    EXPECT_NE(t.find(",0,-777,40269.5000116,01-Apr-10,12:00:01\r\n"), std::string::npos);
}

} // namespace
} // namespace hostapp
