// The vehicle list fill of the real window (offscreen) from the real
// trassant-host over a store of 100 groups x 100 vehicles, against the same
// host calls made with raw sd-bus: the same members, signatures and order
// (1 + 4 per group + 15 per vehicle round trips), in the same run, on the same
// thread and bus. The ratio says what the client's layers (the component's
// wrappers and failed-call reports, the proxy, the BSTR and text conversions,
// the list's item insertion) add to the bus round trips themselves.
//
// Also: the heap the window holds after a fill into an empty list, per
// vehicle, records and list items included.
//
// The benchmark starts its own bus daemon and host:
//   build/default/bin/bench_fill [--fleet=GROUPSxVEHICLES] [--host-journal=FILE]
// --host-journal hands the host a journal (it slows the host; for checking the
// call shapes, not for figures).
#include <benchmark/benchmark.h>
#include <systemd/sd-bus.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/Main.h"
#include "host/linux/TrassantTransport.h"
#include "platform/com/Apartment.h"
#include "platform/vcl/Forms.h"
#include "selection/CarsFill.h"
#include "tests/bench/BenchHost.h"
#include "tests/hostapp/HostTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

benchhost::FleetShape gShape{100, 100};
TFormReport* gForm = nullptr;
sd_bus* gBare = nullptr;
std::string gOwner;

// One bare round trip: a call of that member with at most one `i` argument,
// its reply's HRESULT and value read where sd-bus holds them (no copies).
// False when the call or the host failed.
bool Bare(const char* member, const char* replySignature, const std::int32_t* arg = nullptr,
          std::int32_t* value = nullptr) {
    sd_bus_message* m = nullptr;
    if (sd_bus_message_new_method_call(gBare, &m, gOwner.c_str(),
                                       Trassant_tlb::kTrassantObjectPath,
                                       Trassant_tlb::kTrassantInterface, member) < 0)
        return false;
    sd_bus_message_set_auto_start(m, 0);
    if (arg) sd_bus_message_append_basic(m, 'i', arg);
    sd_bus_error err = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int r = sd_bus_call(gBare, m, 0, &err, &reply);
    sd_bus_message_unref(m);
    sd_bus_error_free(&err);
    std::int32_t hr = -1;
    if (r >= 0 && sd_bus_message_has_signature(reply, replySignature) > 0)
        r = sd_bus_message_read_basic(reply, 'i', &hr);
    else
        r = -1;
    if (r >= 0 && replySignature[1] == 'i') {
        std::int32_t v = 0;
        r = sd_bus_message_read_basic(reply, 'i', &v);
        if (value) *value = v;
    } else if (r >= 0 && replySignature[1] == 'a') {
        const void* p = nullptr;
        std::size_t bytes = 0;
        r = sd_bus_message_read_array(reply, 'q', &p, &bytes);
        benchmark::DoNotOptimize(p);
    }
    sd_bus_message_unref(reply);
    return r >= 0 && hr == 0;
}

// The fill's host calls, in the fill's order (selection/CarsFill.cpp). Every
// vehicle of the bench fleet has a model, so the item text reads the number.
bool BareFill(std::int64_t& calls) {
    std::int32_t groups = 0;
    bool ok = Bare("get_GroupsNum", "ii", nullptr, &groups);
    ++calls;
    for (std::int32_t i = 1; ok && i <= groups; ++i) {
        std::int32_t cars = 0;
        ok = Bare("set_GroupIndex", "i", &i) && Bare("get_GroupFileName", "iaq") &&
             Bare("get_GroupName", "iaq") && Bare("get_GroupCarsNum", "ii", nullptr, &cars);
        calls += 4;
        for (std::int32_t j = 1; ok && j <= cars; ++j) {
            ok = Bare("set_CarIndex", "i", &j) && Bare("get_CarModel", "iaq") &&
                 Bare("get_CarNumber", "iaq") && Bare("get_CarNumber", "iaq") &&
                 Bare("get_CarRoute", "iaq") && Bare("get_CarDrivers", "iaq") &&
                 Bare("get_CarAlias", "iaq") && Bare("get_CarTelNum", "iaq") &&
                 Bare("get_CarCheckPointsFile", "iaq") && Bare("get_GroupName", "iaq") &&
                 Bare("get_GroupAddress", "iaq") && Bare("get_GroupContacts", "iaq") &&
                 Bare("get_GroupFileName", "iaq") && Bare("get_CarModel", "iaq") &&
                 Bare("get_CarDevice", "ii");
            calls += 15;
        }
    }
    return ok;
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double ThreadCpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Wall and main-thread CPU time of one pass.
struct Pass {
    double wall = 0, cpu = 0;
};
template <class F> Pass Timed(F&& f) {
    const double c0 = ThreadCpuSeconds();
    const auto t0 = Clock::now();
    f();
    const auto t1 = Clock::now();
    return {Seconds(t1 - t0), ThreadCpuSeconds() - c0};
}

// Each iteration times a bare pass, the fill, and a bare pass again, and
// compares the fill with the mean of the two bare passes: the machine's load
// drifts during a pass of many seconds, and this takes out a steady drift.
// The fill's wall time is the iteration's time. CPU figures are the main
// thread's: the client's own share of each round trip, which the load of
// other processes hardly moves.
void BM_Fill(benchmark::State& state) {
    const int vehicles = gShape.Vehicles();
    double fillS = 0, bareS = 0, fillCpu = 0, bareCpu = 0, bytesPerVehicle = 0;
    std::int64_t bareCalls = 0;
    for (auto _ : state) {
        // An empty window, as before the first fill: the list, its records, the
        // group names and the client are gone.
        ClearCarsList(*gForm->cblCarsList);
        FreeFillResults();
        Application->ProcessMessages();

        std::int64_t calls = 0;
        bool bareOk = true;
        const Pass bare1 = Timed([&] { bareOk = BareFill(calls) && bareOk; });

        const std::size_t heap0 = benchhost::HeapInUse();
        const Pass fill = Timed([] { gForm->ListCarsFill(); });
        // What the list does with its new items once the loop runs again is
        // memory the window holds as well.
        Application->ProcessMessages();
        const std::size_t heap1 = benchhost::HeapInUse();

        calls = 0;
        const Pass bare2 = Timed([&] { bareOk = BareFill(calls) && bareOk; });
        if (!bareOk) {
            state.SkipWithError("a bare call failed");
            break;
        }
        if (gForm->cblCarsList->Count() != vehicles + gShape.groups) {
            state.SkipWithError("the fill did not list every vehicle");
            break;
        }
        state.SetIterationTime(fill.wall);
        fillS += fill.wall;
        fillCpu += fill.cpu;
        bareS += (bare1.wall + bare2.wall) / 2;
        bareCpu += (bare1.cpu + bare2.cpu) / 2;
        bareCalls = calls;
        // The last fill's figure: the first one also pays for what is made once.
        bytesPerVehicle =
            (static_cast<double>(heap1) - static_cast<double>(heap0)) / static_cast<double>(vehicles);
    }
    const double n = static_cast<double>(state.iterations());
    if (n == 0) return;
    const double perCall = 1e6 / n / static_cast<double>(bareCalls);
    state.counters["fill_ms"] = fillS / n * 1e3;
    state.counters["bare_ms"] = bareS / n * 1e3;
    state.counters["ratio"] = fillS / bareS;
    state.counters["calls"] = static_cast<double>(bareCalls);
    state.counters["fill_us_per_call"] = fillS * perCall;
    state.counters["bare_us_per_call"] = bareS * perCall;
    state.counters["fill_cpu_us_per_call"] = fillCpu * perCall;
    state.counters["bare_cpu_us_per_call"] = bareCpu * perCall;
    state.counters["bytes_per_vehicle"] = bytesPerVehicle;
    state.counters["vehicles"] = vehicles;
}
BENCHMARK(BM_Fill)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    const std::string fleet = benchhost::TakeFlag(argc, argv, "fleet", "100x100");
    const std::string journal = benchhost::TakeFlag(argc, argv, "host-journal", "");
    if (!benchhost::ParseFleetShape(fleet, gShape)) {
        std::fprintf(stderr, "bench_fill: --fleet=GROUPSxVEHICLES, e.g. 100x100\n");
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);

    hostapp::test::TempDir dir;
    const std::string store = dir.File("fleet.sqlite");
    benchhost::MakeFleet(store, gShape, 0, 0);

    benchhost::PrivateBus bus;
    if (!bus.Running()) {
        std::fprintf(stderr, "bench_fill: no dbus-daemon\n");
        return 1;
    }
    std::vector<std::string> hostOptions{"--db", store};
    if (!journal.empty()) hostOptions.insert(hostOptions.end(), {"--journal", journal});
    benchhost::HostProcess host(hostOptions);
    if (!host.Ready()) {
        std::fprintf(stderr, "bench_fill: trassant-host did not take its bus name\n");
        return 1;
    }

    int rc = 1;
    {
        TApplication application(argc, argv);
        CoInitialize(nullptr);
        {
            TObjectPtr<TFormReport> form(new TFormReport(Application));
            gForm = form.get();
            // Showing the window fills the list once, as at start-up.
            form->Show();
            Application->ProcessMessages();
            const std::string name = Trassant_tlb::TrassantBusName();
            sd_bus_error err = SD_BUS_ERROR_NULL;
            sd_bus_message* reply = nullptr;
            const char* owner = nullptr;
            if (sd_bus_open_user(&gBare) >= 0 &&
                sd_bus_call_method(gBare, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "GetNameOwner", &err, &reply, "s",
                                   name.c_str()) >= 0 &&
                sd_bus_message_read(reply, "s", &owner) >= 0 && owner) {
                gOwner = owner;
                benchmark::RunSpecifiedBenchmarks();
                rc = 0;
            } else {
                std::fprintf(stderr, "bench_fill: the host's bus name has no owner\n");
            }
            sd_bus_error_free(&err);
            sd_bus_message_unref(reply);
            sd_bus_flush_close_unref(gBare);
            gForm = nullptr;
        }
        FreeFillResults();
        CoUninitialize();
    }
    benchmark::Shutdown();
    return rc;
}
