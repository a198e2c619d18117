// An export run of 100 vehicle-days through the real trassant-host, driven as
// the window drives it: the real window (offscreen) with every vehicle ticked
// and a one-day period, btnCreateClick, and the main thread's event loop
// running until the run has ended (ExportThread is null again).
//
// Against it, in the same run: the unavoidable time, which is the host core's
// own computing and writing of the same vehicle-days (TTrassantHost in this
// process, over the same store) plus the export loop's 100 ms pause after
// each poll that found the host still computing; the pauses are counted as
// the get_ComputingPercents reads in the host's journal, one per pause.
//
// And the longest time the main thread's event loop was blocked during the
// run: a 1 ms timer on the main thread records the largest gap between its
// ticks, the click's own handler included, with how much of that gap the
// main thread spent on a processor and how much runnable but waiting for one
// (the scheduler's statistics), which tells work of our own from a loaded
// machine. As a control, the same timer then watches the idle main thread
// for a few seconds: what a loaded machine does to a thread that does nothing.
// A virtual machine holds its processors up now and then, for tens of
// milliseconds, whatever they run; so during the run the main thread shares
// its processor with a stall watcher (StallWatch.h), and each gap is also
// given with those stalls taken out: the part of it that is the program's,
// or other threads' it had to wait for.
//
// The benchmark starts its own bus daemon and host:
//   build/default/bin/bench_export [--fleet=GROUPSxVEHICLES] [--points=N] [--window=WxH]
//                                  [--log_gaps=1]
// (--log_gaps=1 prints each gap over 16 ms, or over 5 ms outside stalls).
// (default 10x10 vehicles with 8,640 positions each, one every 10 s: a day).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/Main.h"
#include "export/TrackFiles.h"
#include "hostapp/TrassantHost.h"
#include "platform/com/Apartment.h"
#include "platform/com/Bstr.h"
#include "platform/com/HResult.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Forms.h"
#include "selection/CarsFill.h"
#include "tests/bench/BenchHost.h"
#include "tests/bench/StallWatch.h"
#include "tests/hostapp/HostTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
using hostapp::TTrassantHost;

constexpr hostapp::UtcSeconds kDay = 1270080000; // 01.04.2010 00:00:00 UTC
// The export loop's wait between two polls of a computation still running.
constexpr double kPauseMs = 100;
// How long the idle control watches the main thread's loop after each run.
constexpr double kIdleControlMs = 3000;

benchhost::FleetShape gShape{10, 10};
int gPoints = 8640;
bool gLogGaps = false;
TFormReport* gForm = nullptr;
TTrassantHost* gCore = nullptr;
benchhost::StallWatch* gWatch = nullptr;
// The processor the stall watcher watches, and the main thread runs on.
constexpr int kWatchedCpu = 0;
// Where the run's other threads and processes go (where there is only one
// processor, the same one: then they share it).
const int kOtherCpu = ::sysconf(_SC_NPROCESSORS_ONLN) > 1 ? 1 : 0;
std::string gFolder, gJournal;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Every vehicle-day of the run, computed and written by the host core as the
// host does it for the window: the same group, device, period, split flag and
// format. False when the core did not write a file for each.
bool CorePass(const std::string& folder) {
    const TBstr begin(u"01.04.2010 00:00:00"), end(u"02.04.2010 00:00:00"), gsm(u"GSM"),
        empty(u"");
    for (int g = 0; g < gShape.groups; ++g) {
        const TBstr group(FromUtf8(benchhost::BenchGroup(g).fileName));
        for (int v = 0; v < gShape.perGroup; ++v) {
            const std::int32_t device = benchhost::BenchDevice(g, v);
            if (gCore->StartComputing(group.get(), device, begin.get(), end.get(), gsm.get(), 0) !=
                S_OK)
                return false;
            for (LONG busy = 1; busy && gCore->get_ComputingBusy(&busy) == S_OK;)
                if (busy) std::this_thread::sleep_for(std::chrono::microseconds(50));
            LONG trips = 0;
            if (gCore->get_TripsNum(&trips) != S_OK || trips < 1) return false;
            for (LONG j = 1; j <= trips; ++j) {
                gCore->set_TripIndex(j);
                const TBstr name(FromUtf8(folder + "/" + std::to_string(device) + "_" +
                                          std::to_string(j) + ".plt"));
                if (gCore->ExportTrackToFile(name.get(), 1, empty.get(), empty.get(), 0, 0, -1, 0,
                                             1, 1) != S_OK)
                    return false;
            }
        }
    }
    return true;
}

struct WindowRun {
    bool ok = false;
    double wallMs = 0;
    // The largest gap between two ticks of the main thread's 1 ms timer, and
    // how it was spent: running on the main thread, or runnable and waiting
    // for a processor; the rest the thread slept or waited in the kernel.
    double maxBlockMs = 0, maxBlockCpuMs = 0, maxBlockRunQueueMs = 0;
    double maxBlockEndMs = 0; // when it ended, from the click
    // The most time on a processor within one gap, and when that gap ended:
    // the main thread's own longest stretch of work (with interrupts it served).
    double maxGapCpuMs = 0, maxGapCpuEndMs = 0;
    int blocksOver16Ms = 0;
    // Every gap of over 2 ms, to be set against the stall watcher's.
    struct Gap {
        Clock::time_point from, to;
        double cpuMs, runQueueMs;
    };
    std::vector<Gap> gaps;
    // The longest of them once the machine's stalls are taken out, when it
    // ended, and how many such remainders were over 16 ms.
    double maxOwnBlockMs = 0, maxOwnBlockEndMs = 0;
    int ownBlocksOver16Ms = 0;
};

// The calling thread's time on a processor and time runnable on a run queue
// (ns), from the scheduler's statistics.
struct SchedTimes {
    double cpuMs = 0, runQueueMs = 0;
};
SchedTimes ThreadSchedTimes() {
    SchedTimes t;
    if (std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
        unsigned long long run = 0, wait = 0;
        if (std::fscanf(f, "%llu %llu", &run, &wait) == 2) {
            t.cpuMs = static_cast<double>(run) / 1e6;
            t.runQueueMs = static_cast<double>(wait) / 1e6;
        }
        std::fclose(f);
    }
    return t;
}

// One run as the window makes it, its main thread in its event loop. With
// `idleMs` set, no run: the same loop and timer with nothing else to do for
// that long, which is the gap the machine's own load gives an idle thread.
WindowRun RunWindow(double idleMs = 0) {
    WindowRun run;
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    bool started = false;
    Clock::time_point t0, last;
    SchedTimes lastSched;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        if (!started) return;
        const SchedTimes sched = ThreadSchedTimes();
        const double gap = Ms(now - last);
        if (gap > 2)
            run.gaps.push_back({last, now, sched.cpuMs - lastSched.cpuMs,
                                sched.runQueueMs - lastSched.runQueueMs});
        if (gap > 16) ++run.blocksOver16Ms;
        if (sched.cpuMs - lastSched.cpuMs > run.maxGapCpuMs) {
            run.maxGapCpuMs = sched.cpuMs - lastSched.cpuMs;
            run.maxGapCpuEndMs = Ms(now - t0);
        }
        if (gap > run.maxBlockMs) {
            run.maxBlockMs = gap;
            run.maxBlockCpuMs = sched.cpuMs - lastSched.cpuMs;
            run.maxBlockRunQueueMs = sched.runQueueMs - lastSched.runQueueMs;
            run.maxBlockEndMs = Ms(now - t0);
        }
        last = now;
        lastSched = sched;
        if (idleMs > 0 ? Ms(now - t0) >= idleMs : !ExportThread) {
            run.wallMs = Ms(now - t0);
            run.ok = true;
            loop.quit();
        }
    });
    QTimer::singleShot(0, [&] {
        // The main thread shares the watcher's processor for the run, and
        // no other thread of the run does: what it waits for there is the
        // machine's or its own.
        if (idleMs > 0) benchhost::BindToProcessor(kWatchedCpu);
        t0 = last = Clock::now();
        lastSched = ThreadSchedTimes();
        started = true;
        if (idleMs > 0) return;
        // The worker is made by the click and takes the main thread's
        // processors: the others' (as the host and the bus daemon have).
        benchhost::BindToProcessor(kOtherCpu);
        gForm->btnCreateClick(nullptr);
        benchhost::BindToProcessor(kWatchedCpu);
        if (!ExportThread) loop.quit(); // did not start: run.ok stays false
    });
    tick.start();
    loop.exec();
    tick.stop();
    benchhost::AnyProcessor();
    for (const auto& [from, to, cpuMs, runQueueMs] : run.gaps) {
        const double own = gWatch->OutsideStallsMs(from, to);
        if (own > 16) ++run.ownBlocksOver16Ms;
        if (own > run.maxOwnBlockMs) {
            run.maxOwnBlockMs = own;
            run.maxOwnBlockEndMs = Ms(to - t0);
        }
        if (gLogGaps && (Ms(to - from) > 16 || own > 5))
            std::fprintf(stderr,
                         "%s gap %.1f ms ending at %.1f ms: %.1f ms outside stalls; "
                         "on a processor %.1f ms, runnable %.1f ms\n",
                         idleMs > 0 ? "idle" : "run", Ms(to - from), Ms(to - t0), own, cpuMs,
                         runQueueMs);
    }
    // The worker has been deleted with its end delivered; what it posts on
    // its way out is served here, not in the next run.
    Application->ProcessMessages();
    return run;
}

int FilesIn(const std::string& folder) {
    int n = 0;
    for (int g = 0; g < gShape.groups; ++g)
        for (int v = 0; v < gShape.perGroup; ++v) {
            struct stat st;
            const std::string path =
                TrackFileName(folder, benchhost::BenchDevice(g, v), EncodeDate(2010, 4, 1),
                              EncodeDate(2010, 4, 2), 0, 1, "plt");
            if (::stat(path.c_str(), &st) == 0 && st.st_size > 0) ++n;
        }
    return n;
}

void BM_Export(benchmark::State& state) {
    const std::string coreFolder = gFolder + "/core", windowFolder = gFolder + "/plt";
    double wall = 0, core = 0, pauses = 0, blocksOver16 = 0, idleMaxBlock = 0;
    double maxGapCpu = 0, maxGapCpuEnd = 0, idleMaxCpu = 0, idleMaxOwn = 0, ownOver16 = 0;
    WindowRun worst, worstOwn;
    for (auto _ : state) {
        // Both write new files each time, as a first run into an empty folder.
        benchhost::RemoveFolder(coreFolder);
        benchhost::RemoveFolder(windowFolder);
        ::mkdir(coreFolder.c_str(), 0755);

        const auto c0 = Clock::now();
        const bool coreOk = CorePass(coreFolder);
        const auto c1 = Clock::now();
        if (!coreOk) {
            state.SkipWithError("the host core did not write every vehicle-day");
            break;
        }

        const std::size_t polls0 =
            benchhost::CountLinesStartingWith(gJournal, "get_ComputingPercents");
        const WindowRun run = RunWindow();
        const std::size_t polls1 =
            benchhost::CountLinesStartingWith(gJournal, "get_ComputingPercents");
        if (!run.ok) {
            state.SkipWithError("the run did not start");
            break;
        }
        if (FilesIn(gFolder + "/plt") != gShape.Vehicles()) {
            state.SkipWithError("the run did not write a file for every vehicle");
            break;
        }
        state.SetIterationTime(run.wallMs / 1e3);
        wall += run.wallMs;
        core += Ms(c1 - c0);
        pauses += static_cast<double>(polls1 - polls0);
        blocksOver16 += run.blocksOver16Ms;
        // The control: an idle main thread on the same machine, right after.
        const WindowRun idle = RunWindow(kIdleControlMs);
        idleMaxBlock = std::max(idleMaxBlock, idle.maxBlockMs);
        idleMaxCpu = std::max(idleMaxCpu, idle.maxGapCpuMs);
        idleMaxOwn = std::max(idleMaxOwn, idle.maxOwnBlockMs);
        ownOver16 += run.ownBlocksOver16Ms;
        if (run.maxOwnBlockMs > worstOwn.maxOwnBlockMs) worstOwn = run;
        if (run.maxBlockMs > worst.maxBlockMs) worst = run;
        if (run.maxGapCpuMs > maxGapCpu) {
            maxGapCpu = run.maxGapCpuMs;
            maxGapCpuEnd = run.maxGapCpuEndMs;
        }
    }
    const double n = static_cast<double>(state.iterations());
    if (n == 0) return;
    const double unavoidable = core / n + kPauseMs * pauses / n;
    state.counters["wall_ms"] = wall / n;
    state.counters["host_core_ms"] = core / n;
    state.counters["pauses"] = pauses / n;
    state.counters["unavoidable_ms"] = unavoidable;
    state.counters["ratio"] = wall / n / unavoidable;
    state.counters["max_block_ms"] = worst.maxBlockMs;
    state.counters["max_block_cpu_ms"] = worst.maxBlockCpuMs;
    state.counters["max_block_runq_ms"] = worst.maxBlockRunQueueMs;
    state.counters["max_block_end_ms"] = worst.maxBlockEndMs;
    state.counters["max_main_cpu_stretch_ms"] = maxGapCpu;
    state.counters["max_main_cpu_stretch_end_ms"] = maxGapCpuEnd;
    state.counters["blocks_over_16ms"] = blocksOver16 / n;
    state.counters["idle_max_block_ms"] = idleMaxBlock;
    state.counters["idle_max_cpu_stretch_ms"] = idleMaxCpu;
    state.counters["max_own_block_ms"] = worstOwn.maxOwnBlockMs;
    state.counters["max_own_block_end_ms"] = worstOwn.maxOwnBlockEndMs;
    state.counters["own_blocks_over_16ms"] = ownOver16 / n;
    state.counters["idle_max_own_block_ms"] = idleMaxOwn;
    state.counters["longest_stall_ms"] = gWatch->LongestStallMs();
    state.counters["stall_watch_realtime"] = gWatch->RealTime() ? 1 : 0;
    state.counters["vehicle_days"] = gShape.Vehicles();
}
BENCHMARK(BM_Export)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    const std::string fleet = benchhost::TakeFlag(argc, argv, "fleet", "10x10");
    const std::string points = benchhost::TakeFlag(argc, argv, "points", "8640");
    const std::string window = benchhost::TakeFlag(argc, argv, "window", "");
    int windowWidth = 0, windowHeight = 0;
    if (!window.empty() &&
        (std::sscanf(window.c_str(), "%dx%d", &windowWidth, &windowHeight) != 2 ||
         windowWidth < 1 || windowHeight < 1)) {
        std::fprintf(stderr, "bench_export: --window=WIDTHxHEIGHT (e.g. 1920x1000)\n");
        return 2;
    }
    gPoints = std::atoi(points.c_str());
    gLogGaps = benchhost::TakeFlag(argc, argv, "log_gaps", "0") == "1";
    if (!benchhost::ParseFleetShape(fleet, gShape) || gPoints < 2 || gPoints > 8640) {
        std::fprintf(stderr, "bench_export: --fleet=GROUPSxVEHICLES (e.g. 10x10), "
                             "--points=2..8640 per vehicle-day\n");
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The period texts are local time on both sides: the host inherits this.
    ::setenv("TZ", "UTC", 1);

    hostapp::test::TempDir dir;
    gFolder = dir.Path();
    gJournal = dir.File("journal.txt");
    const std::string store = dir.File("fleet.sqlite");
    benchhost::MakeFleet(store, gShape, gPoints, kDay);

    // The bus daemon, the host and the host core's threads start on the
    // processor the main thread does not run on during a run.
    benchhost::BindToProcessor(kOtherCpu);
    benchhost::PrivateBus bus;
    if (!bus.Running()) {
        std::fprintf(stderr, "bench_export: no dbus-daemon\n");
        return 1;
    }
    benchhost::HostProcess host({"--db", store, "--journal", gJournal});
    if (!host.Ready()) {
        std::fprintf(stderr, "bench_export: trassant-host did not take its bus name\n");
        return 1;
    }
    gCore = TTrassantHost::Create([store] { return std::make_unique<hostapp::FleetStore>(store); });
    gCore->WaitForInitializing();
    benchhost::AnyProcessor();

    int rc = 1;
    {
        TApplication application(argc, argv);
        CoInitialize(nullptr);
        SetProgramFolderForTests(gFolder);
        {
            TObjectPtr<TFormReport> form(new TFormReport(Application));
            gForm = form.get();
            // A larger window paints more rows each time it is painted whole.
            if (windowWidth > 0) form->SetBounds(0, 0, windowWidth, windowHeight);
            form->Show(); // fills the list from the host
            Application->ProcessMessages();
            form->btnCheckAllClick(nullptr);
            form->DateBegin->SetDate(EncodeDate(2010, 4, 1));
            form->DateEnd->SetDate(EncodeDate(2010, 4, 2));
            form->TimeBegin->SetTime(0.0);
            form->TimeEnd->SetTime(0.0);
            // What the ticks and dates made the window do (the list lays its
            // items out again) is done before the button is pressed, as it
            // is when a dispatcher ticks vehicles and then starts a run.
            Application->ProcessMessages();
            if (form->CheckedTSCount() == gShape.Vehicles()) {
                benchhost::StallWatch watch(kWatchedCpu);
                gWatch = &watch;
                benchmark::RunSpecifiedBenchmarks();
                gWatch = nullptr;
                rc = 0;
            } else {
                std::fprintf(stderr, "bench_export: the list holds %d ticked vehicles, not %d\n",
                             form->CheckedTSCount(), gShape.Vehicles());
            }
            gForm = nullptr;
        }
        FreeFillResults();
        SetProgramFolderForTests("");
        CoUninitialize();
    }
    gCore->Release();
    benchmark::Shutdown();
    return rc;
}
