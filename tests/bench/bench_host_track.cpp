// One vehicle-day (8,640 points, one every 10 s) computed and written by the
// host, as PLT and as KML, against gpsbabel converting the same points from GPX
// into the same format. Both are timed in the same run; the host's figure
// includes reading the day from its store, computing and the atomic write.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "hostapp/TimeText.h"
#include "hostapp/TrassantHost.h"
#include "platform/com/Bstr.h"
#include "platform/com/HResult.h"
#include "platform/rtl/Strings.h"
#include "tests/hostapp/HostTestSupport.h"

// The bench's own environment, passed unchanged to each gpsbabel process.
extern char** environ;

namespace {

using namespace hostapp;

constexpr UtcSeconds kDay = 1270080000; // 01.04.2010 00:00:00 UTC

// Built once and shared by every benchmark: the same points go into the host's store and into the
// GPX file that gpsbabel reads.
struct Fixture {
    test::TempDir dir;
    std::vector<Position> points;
    // This and gpx call dir.File in their initializers, so they must stay declared after dir,
    // because members are built in declaration order.
    std::string store = dir.File("fleet.sqlite");
    std::string gpx = dir.File("day.gpx");

    Fixture() {
        std::vector<std::pair<int, double>> steps;
        for (int i = 0; i < 8640; ++i)
            steps.emplace_back(i * 10, 20 + i % 60);
        points = test::Track(kDay, steps);
        for (std::size_t i = 0; i < points.size(); ++i)
            points[i].longitude += static_cast<double>(i % 500) * 1e-4;
        test::MakeSmallStore(store, points);
        std::ofstream out(gpx);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<gpx version=\"1.1\" creator=\"bench\" "
               "xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
               "<trk><name>ПАЗ-3205 - А123ВС77 - рейс 1</name><trkseg>\n";
        // snprintf cuts any point line longer than 255 characters.
        char buf[256];
        for (const Position& p : points) {
            std::snprintf(buf, sizeof buf,
                          "<trkpt lat=\"%.6f\" lon=\"%.6f\"><ele>%.1f</ele><time>%s</time>"
                          "</trkpt>\n",
                          p.latitude, p.longitude, p.altitude, FormatUtcIso(p.time).c_str());
            out << buf;
        }
        out << "</trkseg></trk>\n</gpx>\n";
    }
};

Fixture& Shared() {
    // A function-local static, so the 8,640-point store and GPX are made on first use and kept
    // until the program exits.
    static Fixture f;
    return f;
}

void HostDay(benchmark::State& state, const char* ext) {
    Fixture& f = Shared();
    const std::string path = f.dir.File(std::string("host.") + ext);
    const std::string store = f.store;
    TTrassantHost* h =
        TTrassantHost::Create([store] { return std::make_unique<FleetStore>(store); });
    h->WaitForInitializing();
    TBstr g(u"a.grp"), b(u"01.04.2010 00:00:00"), e(u"02.04.2010 00:00:00"), gsm(u"GSM"),
        name(FromUtf8(path)), empty(u"");
    ::setenv("TZ", "UTC", 1);
    for (auto _ : state) {
        h->StartComputing(g.get(), 1234, b.get(), e.get(), gsm.get(), 0);
        // Polls until the host reports not busy or the query fails, and sleeps only while it is
        // still busy.
        for (LONG busy = 1; busy && h->get_ComputingBusy(&busy) == S_OK;)
            if (busy) std::this_thread::sleep_for(std::chrono::microseconds(50));
        h->set_TripIndex(1);
        if (h->ExportTrackToFile(name.get(), 1, empty.get(), empty.get(), 0, 0, -1, 0, 1, 1) !=
            S_OK)
            state.SkipWithError("export failed");
    }
    state.counters["points"] = static_cast<double>(f.points.size());
    h->Release();
}

void GpsbabelDay(benchmark::State& state, const char* format, const char* ext) {
    Fixture& f = Shared();
    const std::string out = f.dir.File(std::string("gpsbabel.") + ext);
    const char* argv[] = {"gpsbabel", "-t",   "-i", "gpx",       "-f",   f.gpx.c_str(),
                          "-o",       format, "-F", out.c_str(), nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        // posix_spawnp finds gpsbabel on PATH; if it cannot be started, the loop breaks so no
        // empty iterations are timed.
        if (::posix_spawnp(&pid, "gpsbabel", nullptr, nullptr, const_cast<char**>(argv), environ) !=
            0) {
            state.SkipWithError("gpsbabel not found");
            break;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A signal or any non-zero exit counts as failure.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("gpsbabel failed");
            break;
        }
    }
    state.counters["points"] = static_cast<double>(f.points.size());
}

// Real time is used because the work runs outside the benchmark thread, in gpsbabel's process and
// in the host's computation.
BENCHMARK_CAPTURE(HostDay, plt, "plt")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(GpsbabelDay, plt, "ozi", "plt")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(HostDay, kml, "kml")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(GpsbabelDay, kml, "kml", "kml")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
