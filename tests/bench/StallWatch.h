// The machine's own stalls, told from a thread's work: a watcher thread on one
// processor sleeps 1 ms at a time and keeps every stretch it woke too late
// for. With the watcher at real-time priority nothing of this process or of
// any other normal thread can hold it back: a late wake means that processor
// ran no thread at all (the virtual machine's processor was held up, or the
// kernel was busy), and a thread on the same processor was held up just as
// long whatever it was doing. What is left of a thread's long gap once those
// stretches are taken out is its own.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace benchhost {

class StallWatch {
public:
    using Clock = std::chrono::steady_clock;

    // Watches processor `cpu`; a wake later than `slackMs` past its 1 ms
    // sleep is a stall.
    explicit StallWatch(int cpu, double slackMs = 2);
    ~StallWatch();
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;

    // Whether the watcher got real-time priority (without it, a busy thread
    // of the same processor can hold it back too, and its stalls are not
    // only the machine's).
    bool RealTime() const { return realTime_; }
    // Of [from, to], the milliseconds outside every stall seen so far.
    double OutsideStallsMs(Clock::time_point from, Clock::time_point to) const;
    // The longest stall seen so far.
    double LongestStallMs() const;

private:
    void Watch(int cpu, double slackMs);

    std::atomic<bool> stop_{false};
    std::atomic<bool> ready_{false};
    bool realTime_ = false;
    mutable std::mutex mutex_;
    std::vector<std::pair<Clock::time_point, Clock::time_point>> stalls_;
    std::thread thread_;
};

// Binds the calling thread to one processor; AnyProcessor undoes it.
bool BindToProcessor(int cpu);
void AnyProcessor();

} // namespace benchhost
