/*
 * A watcher thread waits on a condition variable for `bound`. If the destructor has not set
 * `disarmed` by then, the watcher ends the process with `code`.
 */
#include "platform/win/ExitDeadline.h"

#include <condition_variable>
#include <mutex>
#include <thread>

struct TExitDeadline::Impl {
    std::mutex m;
    std::condition_variable cv;
    bool disarmed = false;
    std::thread watch;
};

TExitDeadline::TExitDeadline(std::chrono::milliseconds bound, int code)
    : impl_(std::make_unique<Impl>()) {
    Impl* impl = impl_.get();
    impl->watch = std::thread([impl, bound, code] {
        std::unique_lock lock(impl->m);
        if (!impl->cv.wait_for(lock, bound, [impl] { return impl->disarmed; }))
            EndProcessAtOnce(code);
    });
}

TExitDeadline::~TExitDeadline() {
    {
        std::lock_guard lock(impl_->m);
        impl_->disarmed = true;
    }
    impl_->cv.notify_all();
    // Joining before impl_ is freed keeps the watcher's raw Impl pointer valid to its last use.
    impl_->watch.join();
}
