// The track files as another program reads them: gpsbabel reads every PLT and
// KML file the host writes with the same points and times. And a file is there
// whole or not at all.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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
    steps.emplace_back(t + 900, 40); // after a gap in the data
    steps.emplace_back(t + 910, 40);
    auto pts = test::Track(kDay, steps);
    for (std::size_t i = 0; i < pts.size(); i += 7)
        pts[i].altitude = kNoAltitude;
    return pts;
}

void ExpectSameTrack(const test::ReadBack& r, const Position* expected, std::size_t n) {
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.times.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
        EXPECT_LE(std::llabs(r.times[i] - expected[i].time), 1) << "point " << i;
        EXPECT_NEAR(r.lats[i], expected[i].latitude, 1e-6) << "point " << i;
        EXPECT_NEAR(r.lons[i], expected[i].longitude, 1e-6) << "point " << i;
    }
}

class TrackFiles : public ::testing::TestWithParam<const char*> {};

TEST_P(TrackFiles, GpsbabelReadsEveryTripBack) {
    const std::string ext = GetParam();
    TempDir dir;
    const std::string store = dir.File("fleet.sqlite");
    const auto pts = DayTrack();
    test::MakeSmallStore(store, pts);
    TTrassantHost* h =
        TTrassantHost::Create([store] { return std::make_unique<FleetStore>(store); });
    for (LONG split : {1, 0}) {
        TBstr g(u"a.grp"), b(u"01.04.2010 00:00:00"), e(u"02.04.2010 00:00:00"), gsm(u"GSM");
        ASSERT_EQ(h->StartComputing(g.get(), 1234, b.get(), e.get(), gsm.get(), split), S_OK);
        LONG busy = 1;
        for (int i = 0; i < 1000 && busy; ++i) {
            ASSERT_EQ(h->get_ComputingBusy(&busy), S_OK);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(busy, 0);
        LONG trips = 0;
        ASSERT_EQ(h->get_TripsNum(&trips), S_OK);
        const auto ranges = SplitTrips(pts, split == 1);
        ASSERT_EQ(static_cast<std::size_t>(trips), ranges.size());
        ASSERT_EQ(trips, split ? 3 : 1);
        for (LONG j = 1; j <= trips; ++j) {
            ASSERT_EQ(h->set_TripIndex(j), S_OK);
            const std::string path =
                dir.File("1234__" + std::to_string(split) + "_" + std::to_string(j) + "." + ext);
            TBstr name(FromUtf8(path)), empty(u"");
            ASSERT_EQ(
                h->ExportTrackToFile(name.get(), 1, empty.get(), empty.get(), 0, 0, -1, 0, 1, 1),
                S_OK);
            const TripRange r = ranges[static_cast<std::size_t>(j - 1)];
            ExpectSameTrack(test::ReadWithGpsbabel(path, ext == "plt"), &pts[r.first], r.count);
        }
    }
    h->Release();
}

INSTANTIATE_TEST_SUITE_P(Formats, TrackFiles, ::testing::Values("plt", "kml"));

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
    EXPECT_NE(ptext.find("0,2,255,КамАЗ <\"Мега\"> & Co  рейс 1,0,0,2,8421376\r\n3\r\n"),
              std::string::npos);
    ExpectSameTrack(test::ReadWithGpsbabel(plt, true), pts.data(), pts.size());
}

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

// The writers' numbers: whatever a conversion gives that is not finite is
// written as the format's "no altitude" value, never "inf" or "nan", and
// gpsbabel reads every file back whole.
struct NumberCase {
    const char* name;
    double altitude;       // metres, as stored
    const char* pltFeet;   // the PLT altitude field
    const char* kmlMetres; // the KML altitude, or null: finite, read back as stored
};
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
        const std::string metres = xyz.substr(xyz.rfind(' ') + 1);
        if (c.kmlMetres)
            EXPECT_EQ(metres, c.kmlMetres);
        else
            EXPECT_DOUBLE_EQ(std::strtod(metres.c_str(), nullptr), c.altitude);

        ASSERT_EQ(WriteFileAtomically(dir.File("n.plt"), plt), S_OK);
        ASSERT_EQ(WriteFileAtomically(dir.File("n.kml"), kml), S_OK);
        ExpectSameTrack(test::ReadWithGpsbabel(dir.File("n.plt"), true), pts.data(), pts.size());
        ExpectSameTrack(test::ReadWithGpsbabel(dir.File("n.kml"), false), pts.data(), pts.size());
    }
}

// No partial file, and no temporary one, whatever fails.
TEST(AtomicWrite, AFailureLeavesNoFile) {
    TempDir dir;
    const std::string plain = dir.File("plain.txt");
    ASSERT_EQ(WriteFileAtomically(plain, "x"), S_OK);
    // A folder that is a regular file (root may write anywhere else).
    EXPECT_EQ(WriteFileAtomically(plain + "/t.plt", "data"), MakeHResult(0x80070003));
    // A folder that does not exist.
    EXPECT_EQ(WriteFileAtomically(dir.File("none/t.plt"), "data"), MakeHResult(0x80070003));
    // The target is a folder: the temporary file is written, then cannot take its name.
    ASSERT_EQ(::mkdir(dir.File("sub.plt").c_str(), 0755), 0);
    EXPECT_TRUE(FAILED(WriteFileAtomically(dir.File("sub.plt"), "data")));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"plain.txt", "sub.plt"}));
    EXPECT_EQ(test::ReadFile(plain), "x");
}

// Names planted beside the target - under the names a host of this pid would
// have used one after another - neither fail the write nor are written through.
TEST(AtomicWrite, PlantedTemporaryNamesAreNeitherUsedNorHarmful) {
    TempDir dir;
    std::vector<std::string> planted;
    for (int n = 0; n < 2000; ++n) {
        const std::string name =
            ".trassant-" + std::to_string(::getpid()) + "-" + std::to_string(n) + ".tmp";
        std::fclose(std::fopen(dir.File(name).c_str(), "w"));
        planted.push_back(name);
    }
    const std::string path = dir.File("t.plt");
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(WriteFileAtomically(path, "track " + std::to_string(i)), S_OK) << i;
    EXPECT_EQ(test::ReadFile(path), "track 19");
    planted.push_back("t.plt");
    std::sort(planted.begin(), planted.end());
    EXPECT_EQ(dir.Names(), planted);
    for (const std::string& name : planted)
        if (name != "t.plt") {
            EXPECT_EQ(test::ReadFile(dir.File(name)), "") << name;
        }
}

// A write given up (its client left, the host was told to stop twice) stops
// making text, removes its temporary and leaves the older file of the name.
TEST(AtomicWrite, AWriteGivenUpLeavesTheOlderFileAndNoTemporary) {
    TempDir dir;
    const std::string path = dir.File("t.kml");
    ASSERT_EQ(WriteFileAtomically(path, "older"), S_OK);
    std::atomic<bool> abandon{false};
    {
        AtomicFile f(path, &abandon);
        f.Append(std::string(1 << 20, 'a'));
        EXPECT_FALSE(f.Stopped());
        EXPECT_EQ(dir.Names().size(), 2u); // the target and the temporary
        abandon = true;
        EXPECT_TRUE(f.Stopped());
        f.Append("more");
        EXPECT_EQ(f.Commit(), E_ABORT);
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"t.kml"});
    }
    EXPECT_EQ(WriteTrackFile(path, TrackFormat::Kml, {"x"}, nullptr, 0, &abandon), E_ABORT);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"t.kml"});
    EXPECT_EQ(test::ReadFile(path), "older");

    // A sink that takes nothing more: the writers stop making text at the
    // next piece instead of formatting the rest of a long track for nothing.
    struct Refusing final : TextSink {
        void Append(std::string_view) override { ++pieces; }
        bool Stopped() const override { return pieces > 0; }
        int pieces = 0;
    };
    const auto pts = test::LongTrack(kDay, 200000, 1);
    Refusing plt, kml;
    WritePlt(plt, {"x"}, pts.data(), pts.size());
    WriteKml(kml, {"x"}, pts.data(), pts.size());
    EXPECT_EQ(plt.pieces, 1);
    EXPECT_EQ(kml.pieces, 1);
}

// A temporary's name says who made it, so a later host can tell that its
// maker is dead.
TEST(Temporaries, TheNameSaysWhoMadeIt) {
    const auto self = ThisProcessAsMaker();
    ASSERT_TRUE(self.has_value()) << "no /proc here";
    EXPECT_EQ(self->pid, ::getpid());
    const std::string name = TemporaryFileName(*self, 0x0123456789abcdefull);
    EXPECT_EQ(name.rfind(".trassant-", 0), 0u);
    const auto back = MakerOfTemporary(name);
    ASSERT_TRUE(back.has_value()) << name;
    EXPECT_EQ(back->machine, self->machine);
    EXPECT_EQ(back->boot, self->boot);
    EXPECT_EQ(back->pidNamespace, self->pidNamespace);
    EXPECT_EQ(back->pid, self->pid);
    EXPECT_EQ(back->started, self->started);
    EXPECT_FALSE(MakerIsDead(*back, *self));
    for (const char* other :
         {".trassant-0123456789abcdef.tmp", ".trassant-notes.tmp", "t.plt", ".trassant-.tmp",
          ".trassant-1-2-3-4-5-6.tmp", ".trassant-0000000g-0000000000000001-1-1-1-0000000000000001.tmp"})
        EXPECT_FALSE(MakerOfTemporary(other).has_value()) << other;
}

TEST(Temporaries, ThoseOfDeadHostsAreRemovedTheOthersStay) {
    TempDir dir;
    const auto self = ThisProcessAsMaker();
    ASSERT_TRUE(self.has_value()) << "no /proc here";
    // A host killed in the middle of a write: its temporary stays behind.
    const pid_t killed = ::fork();
    if (killed == 0) {
        AtomicFile f(dir.File("t.plt"));
        f.Append("half a track");
        std::_Exit(0); // no destructor, no clean-up: as kill -9 leaves it
    }
    int status = 0;
    ASSERT_EQ(::waitpid(killed, &status, 0), killed);
    ASSERT_EQ(dir.Names().size(), 1u);
    const std::string killedName = dir.Names()[0];
    ASSERT_EQ(MakerOfTemporary(killedName).value_or(TemporaryMaker{}).pid, killed);

    auto plant = [&](TemporaryMaker m) {
        const std::string name = TemporaryFileName(m, 42);
        std::fclose(std::fopen(dir.File(name).c_str(), "w"));
        return name;
    };
    TemporaryMaker reused = *self; // this pid, but a process started later
    reused.started += 1;
    TemporaryMaker earlierBoot = *self;
    earlierBoot.boot ^= 1;
    TemporaryMaker otherMachine = *self;
    otherMachine.machine ^= 1;
    otherMachine.pid = killed;
    TemporaryMaker otherNamespace = *self;
    otherNamespace.pidNamespace ^= 1;
    otherNamespace.pid = killed;
    plant(reused);
    plant(earlierBoot);
    std::vector<std::string> stay = {plant(*self), plant(otherMachine), plant(otherNamespace),
                                     ".trassant-0123456789abcdef.tmp", "t.plt"};
    for (const auto& name : {stay[3], stay[4]})
        std::fclose(std::fopen(dir.File(name).c_str(), "w"));
    std::sort(stay.begin(), stay.end());

    EXPECT_EQ(RemoveDeadTemporaries(dir.Path()), 3u);
    EXPECT_EQ(dir.Names(), stay);
    // An export into the folder looks for them too.
    const pid_t again = ::fork();
    if (again == 0) {
        AtomicFile f(dir.File("u.plt"));
        f.Append("half a track");
        std::_Exit(0);
    }
    ASSERT_EQ(::waitpid(again, &status, 0), again);
    EXPECT_EQ(dir.Names().size(), stay.size() + 1);
    ASSERT_EQ(WriteFileAtomically(dir.File("t.plt"), "whole"), S_OK);
    EXPECT_EQ(dir.Names(), stay);
}

TEST(AtomicWrite, ReplacesAnEarlierFileWhole) {
    TempDir dir;
    const std::string path = dir.File("t.kml");
    ASSERT_EQ(WriteFileAtomically(path, std::string(100000, 'a')), S_OK);
    ASSERT_EQ(WriteFileAtomically(path, "short"), S_OK);
    EXPECT_EQ(test::ReadFile(path), "short");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"t.kml"});
}

} // namespace
} // namespace hostapp
