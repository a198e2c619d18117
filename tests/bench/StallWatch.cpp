/*
 * A watcher thread is bound to one processor and raised to real-time priority when that is
 * allowed. It records each 1 ms sleep that overran by more than the slack as a stall interval,
 * kept under a mutex that the query methods also take while the list grows. The constructor
 * returns only after the watcher has tried for its priority, and the destructor stops the watcher
 * and joins it.
 */
#include "tests/bench/StallWatch.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace benchhost {

bool BindToProcessor(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return ::pthread_setaffinity_np(::pthread_self(), sizeof set, &set) == 0;
}

void AnyProcessor() {
    cpu_set_t set;
    CPU_ZERO(&set);
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    for (long i = 0; i < n && i < CPU_SETSIZE; ++i)
        CPU_SET(static_cast<int>(i), &set);
    ::pthread_setaffinity_np(::pthread_self(), sizeof set, &set);
}

StallWatch::StallWatch(int cpu, double slackMs) {
    // Spins until the watcher has tried for its priority, so RealTime() is settled once the
    // constructor returns.
    thread_ = std::thread([this, cpu, slackMs] { Watch(cpu, slackMs); });
    while (!ready_.load()) std::this_thread::yield();
}

StallWatch::~StallWatch() {
    // The watcher checks the flag after each 1 ms sleep, so the join waits about one sleep.
    stop_.store(true);
    thread_.join();
}

void StallWatch::Watch(int cpu, double slackMs) {
    BindToProcessor(cpu);
    sched_param param{};
    param.sched_priority = 1;
    // SCHED_FIFO needs privilege. Without it, realTime_ stays false and the watcher goes on at
    // normal priority.
    realTime_ = ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param) == 0;
    ready_.store(true);
    const auto period = std::chrono::milliseconds(1);
    const auto late = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::milli>(slackMs));
    while (!stop_.load()) {
        const auto before = Clock::now();
        const timespec sleep{0, 1000000};
        ::clock_nanosleep(CLOCK_MONOTONIC, 0, &sleep, nullptr);
        const auto after = Clock::now();
        // A stall runs from the expected wake to the actual one: with 2 ms of slack, a 3.5 ms
        // sleep records 2.5 ms, and a 2.8 ms sleep records nothing.
        if (after - before > period + late) {
            std::lock_guard<std::mutex> lock(mutex_);
            stalls_.emplace_back(before + period, after);
        }
    }
}

double StallWatch::OutsideStallsMs(Clock::time_point from, Clock::time_point to) const {
    if (to <= from) return 0;
    Clock::duration covered{};
    {
        // Stalls are kept in order and never overlap (one watcher, one at a
        // time), so their ends are in order too.
        std::lock_guard<std::mutex> lock(mutex_);
        // Finds the first stall that ends after from, then sums each stall's overlap clipped to
        // [from, to]. From 0 to 10, stalls [2,4] and [8,12] leave 10 - 4 = 6 ms.
        auto it = std::upper_bound(stalls_.begin(), stalls_.end(), from,
                                   [](Clock::time_point t, const auto& s) { return t < s.second; });
        for (; it != stalls_.end() && it->first < to; ++it)
            covered += std::min(it->second, to) - std::max(it->first, from);
    }
    return std::chrono::duration<double, std::milli>(to - from - covered).count();
}

double StallWatch::LongestStallMs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    Clock::duration longest{};
    for (const auto& [b, e] : stalls_)
        longest = std::max(longest, e - b);
    return std::chrono::duration<double, std::milli>(longest).count();
}

} // namespace benchhost
