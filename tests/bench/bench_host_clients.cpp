// One client's long work against another client's reads, through the real
// trassant-host on a bus of its own: client A computes a long unsplit period
// (one point a second) and exports it as PLT and KML, while client B reads
// GroupsNum over and over. It prints how long B waited at most (and the
// median and 99th percentile; and B's longest wait with A idle, for the
// machine's own share), how long A's StartComputing took to return -
// once fresh, once replacing the running computation - and the host's peak
// memory growth. It measures and asserts nothing.
//
//   build/default/bin/bench_host_clients [points]     (default 3,000,000)
//
// It finds its build folder (the bus configuration, trassant-host) from its
// own program file, so it runs from any folder; TRASSANT_BUILD_DIR overrides.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "host/linux/TrassantTransport.h"
#include "hostapp/TimeText.h"
#include "platform/com/Bstr.h"
#include "platform/com/HResult.h"
#include "platform/rtl/Strings.h"
#include "tests/e2e/BusClient.h"
#include "tests/e2e/HostProcess.h"
#include "tests/hostapp/HostTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
using Trassant_tlb::ITrassantAutomation;

constexpr hostapp::UtcSeconds kDay = 1270080000; // 01.04.2010 00:00:00 UTC

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// A period bound as the module writes it, in the host's own local-time form.
std::u16string DayText(hostapp::UtcSeconds t) {
    return FromUtf8(hostapp::FormatLocalText(t));
}

// The build folder: the one above this program's bin/.
std::string OwnBuildFolder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.parent_path().parent_path().string();
}

} // namespace

int main(int argc, char** argv) {
    const int points = argc > 1 ? std::atoi(argv[1]) : 3000000;
    if (!std::getenv("TRASSANT_BUILD_DIR"))
        if (const std::string build = OwnBuildFolder(); !build.empty())
            ::setenv("TRASSANT_BUILD_DIR", build.c_str(), 1);
    hostapp::test::TempDir dir;
    const std::string store = dir.File("fleet.sqlite");
    std::printf("making a store of %d points...\n", points);
    hostapp::test::MakeSmallStore(store, hostapp::test::LongTrack(kDay, points, 1));

    e2e::OwnBus bus;
    const pid_t host = bus.SpawnHost("--db " + store, dir.File("data"));
    if (!host || !e2e::WaitForName(bus.Option())) {
        std::fprintf(stderr, "the host did not start\n");
        return 1;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
    const std::string name = Trassant_tlb::TrassantBusName();
    e2e::BusClient a(name), b(name);
    a.Run([](ITrassantAutomation* h) { return h->WaitForInitializing(); });
    b.Run([](ITrassantAutomation* h) { return h->WaitForInitializing(); });
    const long before = e2e::PeakMemoryKb(host);

    // For comparison: B alone for three seconds, so a long wait that the
    // machine's own load causes shows up here too.
    const double idleLongest = b.Run([](ITrassantAutomation* h) {
        double longest = 0;
        for (const auto end = Clock::now() + std::chrono::seconds(3); Clock::now() < end;) {
            LONG n = 0;
            const auto t0 = Clock::now();
            h->get_GroupsNum(&n);
            longest = std::max(longest, Ms(Clock::now() - t0));
        }
        return longest;
    });

    std::atomic<bool> done{false};
    const auto origin = Clock::now();
    double longestAt = 0; // when B's longest wait began, in ms after origin
    auto reads = std::async(std::launch::async, [&] {
        return b.Run([&](ITrassantAutomation* h) {
            std::vector<double> waits;
            double longest = 0;
            while (!done.load()) {
                LONG n = 0;
                const auto t0 = Clock::now();
                const HRESULT hr = h->get_GroupsNum(&n);
                const double wait = Ms(Clock::now() - t0);
                waits.push_back(wait);
                if (wait > longest) longest = wait, longestAt = Ms(t0 - origin);
                if (hr != S_OK) std::fprintf(stderr, "GroupsNum: %08x\n", unsigned(hr));
            }
            return waits;
        });
    });

    double startFresh = 0, startReplacing = 0, computing = 0, plt = 0, kml = 0;
    a.Run([&](ITrassantAutomation* h) {
        TBstr g(u"a.grp"), gsm(u"GSM"), b0(DayText(kDay)),
            e0(DayText(kDay + (points / 86400 + 1) * 86400LL));
        auto start = [&] {
            const auto t0 = Clock::now();
            h->StartComputing(g.get(), 1234, b0.get(), e0.get(), gsm.get(), 0);
            return Ms(Clock::now() - t0);
        };
        const auto t0 = origin;
        startFresh = start();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        startReplacing = start(); // cancels the one that runs
        for (LONG busy = 1; busy && h->get_ComputingBusy(&busy) == S_OK;)
            if (busy) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        computing = Ms(Clock::now() - t0);
        h->set_TripIndex(1);
        for (const char* ext : {"plt", "kml"}) {
            const std::string path = dir.File(std::string("track.") + ext);
            TBstr file(FromUtf8(path)), empty(u"");
            const auto t1 = Clock::now();
            const HRESULT hr =
                h->ExportTrackToFile(file.get(), 1, empty.get(), empty.get(), 0, 0, -1, 0, 1, 1);
            (ext[0] == 'p' ? plt : kml) = Ms(Clock::now() - t1);
            if (hr != S_OK) std::fprintf(stderr, "export %s: %08x\n", ext, unsigned(hr));
        }
        return 0;
    });
    done = true;
    std::vector<double> waits = reads.get();
    // Removed once the reads are over: freeing the pages of a big file is the
    // bench's own work, not the host's.
    for (const char* ext : {"plt", "kml"})
        ::unlink(dir.File(std::string("track.") + ext).c_str());
    const long growth = e2e::PeakMemoryKb(host) - before;
    ::kill(host, SIGTERM);
    e2e::ExitStatus(host);

    std::sort(waits.begin(), waits.end());
    const auto at = [&](double q) {
        return waits[static_cast<std::size_t>(q * (waits.size() - 1))];
    };
    std::printf("points: %d\n", points);
    std::printf("client A: StartComputing returned in %.2f ms (fresh), %.2f ms (replacing a "
                "running one); computing took %.0f ms; PLT export %.0f ms, KML export %.0f ms\n",
                startFresh, startReplacing, computing, plt, kml);
    std::printf("client B: %zu GroupsNum reads meanwhile; wait median %.3f ms, 99th percentile "
                "%.3f ms, longest %.3f ms (%.0f ms after A's first StartComputing; A's "
                "computing ended at %.0f ms, its exports at %.0f ms)\n",
                waits.size(), at(0.5), at(0.99), waits.back(), longestAt, computing,
                computing + plt + kml);
    std::printf("client B alone (3 s, A idle): longest wait %.3f ms\n", idleLongest);
    std::printf("host VmHWM growth: %.1f MB\n", growth / 1024.0);
    return 0;
}
