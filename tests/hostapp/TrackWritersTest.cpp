// The track files as another program reads them: gpsbabel reads every PLT and
// KML file the host writes with the same points and times.
#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "hostapp/TrackWriters.h"
#include "hostapp/TrassantHost.h"
#include "platform/com/Bstr.h"
#include "platform/com/HResult.h"
#include "platform/rtl/Strings.h"
#include "tests/hostapp/HostTestSupport.h"

namespace hostapp {
namespace {

using test::TempDir;

constexpr UtcSeconds kDay = 1270080000; // 01.04.2010 00:00:00 UTC

// Builds 337 points from five runs: 120 steps 10 s apart at 35, 12 steps 60 s apart at 0, 200
// steps 10 s apart at 60, 3 steps 60 s apart at 0, and two last points at 40. The host must split
// them into 3 trips, or 1 when not splitting.
std::vector<Position> DayTrack() {
    std::vector<std::pair<int, double>> steps;
    int t = 7 * 3600 + 17; // times off the minute, to catch rounding
    for (int i = 0; i < 120; ++i, t += 10)
        steps.emplace_back(t, 35);
    for (int i = 0; i < 12; ++i, t += 60)
        steps.emplace_back(t, 0);
    for (int i = 0; i < 200; ++i, t += 10)
        steps.emplace_back(t, 60);
    for (int i = 0; i < 3; ++i, t += 60)
        steps.emplace_back(t, 0);
    // After the last loop, t is already 60 s past the final 0 point. The first point at 40 is
    // therefore 960 s after it, and the last point follows 10 s later.
    steps.emplace_back(t + 900, 40); // after a gap in the data
    steps.emplace_back(t + 910, 40);
    auto pts = test::Track(kDay, steps);
    // Indices 0, 7, 14 … 336 take kNoAltitude, which is 49 of the 337 points. The exported files
    // must carry those points without losing or shifting any of them.
    for (std::size_t i = 0; i < pts.size(); i += 7)
        pts[i].altitude = kNoAltitude;
    return pts;
}

// An ASSERT here returns only from this helper, not from the calling test. The time tolerance of 1
// s allows for PLT storing time as a day fraction. The 1e-6 tolerance matches the six decimals the
// PLT writer prints, as in "55.750000".
void ExpectSameTrack(const test::ReadBack& r, const Position* expected, std::size_t n) {
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.times.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
        EXPECT_LE(std::llabs(r.times[i] - expected[i].time), 1) << "point " << i;
        EXPECT_NEAR(r.lats[i], expected[i].latitude, 1e-6) << "point " << i;
        EXPECT_NEAR(r.lons[i], expected[i].longitude, 1e-6) << "point " << i;
    }
}

// The parameter is the file extension, "plt" or "kml", given by the instantiation below. The host
// picks the writer from that extension.
class TrackFiles : public ::testing::TestWithParam<const char*> {};

// Drives the host through the same call order a module uses: start, poll busy, read the trip
// count, select each trip, export it. Each file is then read back with gpsbabel and compared with
// the slice of DayTrack that SplitTrips gives for that trip.
TEST_P(TrackFiles, GpsbabelReadsEveryTripBack) {
    const std::string ext = GetParam();
    TempDir dir;
    const std::string store = dir.File("fleet.sqlite");
    const auto pts = DayTrack();
    test::MakeSmallStore(store, pts);
    TTrassantHost* h =
        TTrassantHost::Create([store] { return std::make_unique<FleetStore>(store); });
    // Split runs first, then unsplit, on the same host object. The second StartComputing has to
    // replace the first run's trips.
    for (LONG split : {1, 0}) {
        TBstr g(u"a.grp"), b(u"01.04.2010 00:00:00"), e(u"02.04.2010 00:00:00"), gsm(u"GSM");
        ASSERT_EQ(h->StartComputing(g.get(), 1234, b.get(), e.get(), gsm.get(), split), S_OK);
        LONG busy = 1;
        // Polls at most 1000 times, 5 ms apart, so about 5 s in all. The ASSERT after the loop
        // fails if the host is still busy by then.
        for (int i = 0; i < 1000 && busy; ++i) {
            ASSERT_EQ(h->get_ComputingBusy(&busy), S_OK);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(busy, 0);
        LONG trips = 0;
        ASSERT_EQ(h->get_TripsNum(&trips), S_OK);
        // SplitTrips over the same points gives the expected ranges independently of the host. The
        // host's trip count must equal the number of ranges.
        const auto ranges = SplitTrips(pts, split == 1);
        ASSERT_EQ(static_cast<std::size_t>(trips), ranges.size());
        ASSERT_EQ(trips, split ? 3 : 1);
        // Trip indices are 1-based, so j runs from 1 up to trips inclusive.
        for (LONG j = 1; j <= trips; ++j) {
            ASSERT_EQ(h->set_TripIndex(j), S_OK);
            // Gives names such as "1234__1_2.plt" for split 1, trip 2.
            const std::string path =
                dir.File("1234__" + std::to_string(split) + "_" + std::to_string(j) + "." + ext);
            TBstr name(FromUtf8(path)), empty(u"");
            ASSERT_EQ(
                h->ExportTrackToFile(name.get(), 1, empty.get(), empty.get(), 0, 0, -1, 0, 1, 1),
                S_OK);
            const TripRange r = ranges[static_cast<std::size_t>(j - 1)];
            // The second argument chooses the gpsbabel input format: true reads the file as PLT,
            // false as KML.
            ExpectSameTrack(test::ReadWithGpsbabel(path, ext == "plt"), &pts[r.first], r.count);
        }
    }
    h->Release();
}

INSTANTIATE_TEST_SUITE_P(Formats, TrackFiles, ::testing::Values("plt", "kml"));

// KML must escape <, ", > and & as entities and keep Cyrillic as it is. PLT keeps the markup
// characters but must not keep the comma.
TEST(TrackFileText, NamesWithCyrillicAndMarkupSurviveAReader) {
    TempDir dir;
    const auto pts = test::Track(kDay, {{0, 30}, {10, 30}, {20, 30}});
    TrackInfo info{"КамАЗ <\"Мега\"> & Co, рейс 1"};

    const std::string kml = dir.File("t.kml");
    ASSERT_EQ(WriteFileAtomically(kml, KmlText(info, pts.data(), pts.size())), S_OK);
    const std::string text = test::ReadFile(kml);
    EXPECT_NE(text.find("<name>КамАЗ &lt;&quot;Мега&quot;&gt; &amp; Co, рейс 1</name>"),
              std::string::npos);
    ExpectSameTrack(test::ReadWithGpsbabel(kml, false), pts.data(), pts.size());

    // A comma would end the PLT name field early; the six header lines stay six.
    const std::string plt = dir.File("t.plt");
    ASSERT_EQ(WriteFileAtomically(plt, PltText(info, pts.data(), pts.size())), S_OK);
    const std::string ptext = test::ReadFile(plt);
    // The name field sits between "0,2,255," and ",0,0,2,8421376". The comma after "Co" is written
    // as a space, which gives "Co  рейс". The "3" on the next line is the point count.
    EXPECT_NE(ptext.find("0,2,255,КамАЗ <\"Мега\"> & Co  рейс 1,0,0,2,8421376\r\n3\r\n"),
              std::string::npos);
    ExpectSameTrack(test::ReadWithGpsbabel(plt, true), pts.data(), pts.size());
}

// The writers' numbers: whatever a conversion gives that is not finite is
// written as the format's "no altitude" value, never "inf" or "nan", and
// gpsbabel reads every file back whole.
struct NumberCase {
    const char* name;
    double altitude;       // metres, as stored
    // When null, the field is compared as a number with altitude / 0.3048 instead of as text.
    const char* pltFeet;   // the PLT altitude field
    const char* kmlMetres; // the KML altitude, or null: finite, read back as stored
};
// 100 m is 328.08 ft, printed as "328.1". 6e307 / 0.3048 is about 1.97e308, past DBL_MAX, so the
// feet value is not finite and PLT writes "-777", while KML still gets the finite metres. 1e300
// gives about 3.28e300 ft, still finite, so both files get numbers. 1e-300 prints as "0.0".
const NumberCase kNumberCases[] = {
    {"metres", 100, "328.1", "100.0"},
    {"unknown", kNoAltitude, "-777", "0"},
    {"finite, but not in feet", 6e307, "-777", nullptr},
    {"finite, but not in feet below", -6e307, "-777", nullptr},
    {"the largest double", DBL_MAX, "-777", nullptr},
    {"large, still finite in feet", 1e300, nullptr, nullptr},
    {"tiny", 1e-300, "0.0", "0.0"},
};

TEST(TrackFileText, ANumberThatIsNotFiniteIsWrittenAsTheFormatsNoValue) {
    TempDir dir;
    for (const NumberCase& c : kNumberCases) {
        SCOPED_TRACE(c.name);
        auto pts = test::Track(kDay, {{0, 30}, {10, 30}, {20, 30}});
        pts[1].altitude = c.altitude;
        const std::string plt = PltText({"x"}, pts.data(), pts.size());
        const std::string kml = KmlText({"x"}, pts.data(), pts.size());
        // Lowercasing first catches "INF", "NaN" and any other case the formatting might produce.
        for (const std::string* text : {&plt, &kml}) {
            std::string lower = *text;
            for (char& ch : lower)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            EXPECT_EQ(lower.find("inf"), std::string::npos);
            EXPECT_EQ(lower.find("nan"), std::string::npos);
        }
        // PLT: the second point's line, its fourth field.
        std::size_t line = plt.find("\r\n", plt.find(",1,")) + 2;
        std::string fields = plt.substr(line, plt.find("\r\n", line) - line);
        // Drops latitude, longitude and the flag field, so the altitude becomes the first field.
        for (int f = 0; f < 3; ++f)
            fields = fields.substr(fields.find(',') + 1);
        const std::string feet = fields.substr(0, fields.find(','));
        if (c.pltFeet)
            EXPECT_EQ(feet, c.pltFeet);
        else
            EXPECT_DOUBLE_EQ(std::strtod(feet.c_str(), nullptr), c.altitude / 0.3048);
        // KML: the second gx:coord's third number.
        const std::size_t coord = kml.find("<gx:coord>", kml.find("<gx:coord>") + 1) + 10;
        const std::string xyz = kml.substr(coord, kml.find('<', coord) - coord);
        // The altitude is the last space-separated number in the coordinate.
        const std::string metres = xyz.substr(xyz.rfind(' ') + 1);
        if (c.kmlMetres)
            EXPECT_EQ(metres, c.kmlMetres);
        else
            EXPECT_DOUBLE_EQ(std::strtod(metres.c_str(), nullptr), c.altitude);

        // Writing and reading each case back checks that a "no altitude" value does not stop
        // gpsbabel or shift any point.
        ASSERT_EQ(WriteFileAtomically(dir.File("n.plt"), plt), S_OK);
        ASSERT_EQ(WriteFileAtomically(dir.File("n.kml"), kml), S_OK);
        ExpectSameTrack(test::ReadWithGpsbabel(dir.File("n.plt"), true), pts.data(), pts.size());
        ExpectSameTrack(test::ReadWithGpsbabel(dir.File("n.kml"), false), pts.data(), pts.size());
    }
}

} // namespace
} // namespace hostapp
