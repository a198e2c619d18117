#include "platform/vcl/Thread.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/vcl/Backend.h"
#include "platform/vcl/Controls.h"
#include "platform/win/Files.h"

struct TThread::State {
    bool destroyed = false;
    bool started = false;
    bool terminating = false; // OnTerminate is running: the thread waits for it
    bool finished = false;
};

namespace {

// The calls threads hand to the main thread. A request and its completion pass
// under this mutex, not only through the window system's queue: that orders
// threads with its own locks, which the thread sanitizer cannot see, and each
// thread waits for its own request whichever event of the main thread runs it.
struct Request {
    const std::function<void()>* method;
    std::exception_ptr error;
    bool done = false;
};
std::mutex syncMutex;
std::condition_variable syncDone;
std::deque<Request*> requests;
int startFailure = 0;
int running = 0; // threads started and not yet at their very end

// At the program's end, threads that are still finishing (a free-on-terminate
// thread returns from its run after its end was delivered) are waited for
// before the mutex and the condition they use go. Defined after them, so it
// goes first. A thread stuck in a call to a main thread that no longer runs
// is not waited for longer than a few seconds.
struct EndOfProgram {
    ~EndOfProgram() {
        std::unique_lock<std::mutex> lock(syncMutex);
        syncDone.wait_for(lock, std::chrono::seconds(5), [] { return running == 0; });
    }
} endOfProgram;

// Wakes the main thread's loop (and WaitFor) to look at the requests.
void WakeMainThread() {
    vcl::PostToMainThread([] { TThread::CheckSynchronize(); });
}

} // namespace

TThread::TThread(bool CreateSuspended) : state_(std::make_shared<State>()) {
    if (CreateSuspended) return;
    // Not from here: the derived part of the object is not made yet, and its
    // Execute must not run before it is. The main thread's loop starts it.
    if (!vcl::HasMainThread())
        throw EThread(std::string_view("Нет главного потока, который запустил бы поток."));
    vcl::PostToMainThread([this, state = state_] {
        bool start = false;
        {
            std::lock_guard<std::mutex> lock(syncMutex);
            start = !state->destroyed && !state->started;
        }
        if (start) Resume();
    });
}

TThread::~TThread() {
    {
        std::lock_guard<std::mutex> lock(syncMutex);
        state_->destroyed = true;
    }
    StopAndWait();
}

void TThread::StopAndWait() {
    bool wait = false;
    {
        std::lock_guard<std::mutex> lock(syncMutex);
        // Freed by its own end of run (free-on-terminate): it has stopped already.
        wait = state_->started && !state_->finished && !state_->terminating;
    }
    if (wait) {
        Terminate();
        WaitFor();
    }
}

void TThread::SetStartFailureForTests(int errorNumber) {
    std::lock_guard<std::mutex> lock(syncMutex);
    startFailure = errorNumber;
}

void TThread::Resume() {
    int failure = 0;
    {
        std::lock_guard<std::mutex> lock(syncMutex);
        if (state_->started) throw EThread(std::string_view("Поток уже запущен."));
        failure = startFailure;
    }
    try {
        if (failure != 0) throw std::system_error(failure, std::generic_category());
        std::thread(Run, this, state_).detach();
    } catch (const std::system_error& e) {
        throw EThread("Не удалось запустить поток: " + SystemErrorText(e.code().value()));
    }
    {
        std::lock_guard<std::mutex> lock(syncMutex);
        state_->started = true;
        ++running;
    }
    syncDone.notify_all();
}

void TThread::Run(TThread* thread, std::shared_ptr<State> state) {
    // Resume marks the thread started after it was created: wait for that, so
    // the state reads the same from both sides.
    {
        std::unique_lock<std::mutex> lock(syncMutex);
        syncDone.wait(lock, [&] { return state->started; });
    }
    try {
        thread->Execute();
    } catch (...) {
        thread->fatal_ = std::current_exception();
    }
    try {
        Synchronize(thread, [thread, &state] {
            {
                std::lock_guard<std::mutex> lock(syncMutex);
                state->terminating = true;
            }
            thread->DoTerminate();
            if (thread->FreeOnTerminate) delete thread;
        });
    } catch (...) {
        // Nothing is left to tell: the main thread is gone or the handler
        // raised, and that was shown there.
    }
    // `thread` may be gone: only the shared state from here on. The end is
    // told under the lock and is the last thing this thread does with anything
    // shared, so whoever sees it may let the rest go.
    std::lock_guard<std::mutex> lock(syncMutex);
    state->finished = true;
    --running;
    syncDone.notify_all();
}

void TThread::DoTerminate() {
    DispatchEvent(OnTerminate, this);
}

void TThread::Synchronize(TThread*, const std::function<void()>& method) {
    if (!vcl::HasMainThread())
        throw EThread(std::string_view("Нет главного потока, который выполнил бы вызов."));
    if (vcl::OnMainThread()) {
        method();
        return;
    }
    Request request{&method, nullptr, false};
    {
        std::lock_guard<std::mutex> lock(syncMutex);
        requests.push_back(&request);
        // Posted under the lock, which the main thread takes before the posted
        // call is done and freed there: so the hand-over of that call is seen
        // through our own mutex, as the window system's queue lock is not by
        // the sanitizer.
        WakeMainThread();
    }
    std::unique_lock<std::mutex> lock(syncMutex);
    syncDone.wait(lock, [&request] { return request.done; });
    if (request.error) std::rethrow_exception(request.error);
}

void TThread::ForceQueue(TThread*, std::function<void()> method) {
    vcl::PostToMainThread([method = std::move(method)] {
        try {
            method();
        } catch (...) {
            vcl::HandleEventException(nullptr);
        }
    });
}

void TThread::CheckSynchronize() {
    for (;;) {
        Request* request = nullptr;
        {
            std::lock_guard<std::mutex> lock(syncMutex);
            if (requests.empty()) return;
            request = requests.front();
            requests.pop_front();
        }
        std::exception_ptr error;
        try {
            (*request->method)();
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(syncMutex);
            request->error = error;
            request->done = true;
        }
        syncDone.notify_all();
    }
}

void TThread::WaitFor() {
    WaitFor(std::chrono::milliseconds::max());
}

bool TThread::WaitFor(std::chrono::milliseconds bound) {
    // The state outlives a free-on-terminate thread, which is deleted while
    // this waits.
    const std::shared_ptr<State> state = state_;
    {
        std::lock_guard<std::mutex> lock(syncMutex);
        if (!state->started) return true;
    }
    const bool forever = bound == std::chrono::milliseconds::max();
    const auto deadline = std::chrono::steady_clock::now() + (forever ? std::chrono::milliseconds(0) : bound);
    const auto timeUp = [&] { return !forever && std::chrono::steady_clock::now() >= deadline; };
    if (!vcl::OnMainThread()) {
        std::unique_lock<std::mutex> lock(syncMutex);
        if (forever) {
            syncDone.wait(lock, [&] { return state->finished; });
            return true;
        }
        return syncDone.wait_until(lock, deadline, [&] { return state->finished; });
    }
    for (;;) {
        CheckSynchronize();
        // The thread's message boxes come through the event queue. User input
        // waits: the window that waits here may be on its way out.
        vcl::ProcessPendingExceptInput();
        std::unique_lock<std::mutex> lock(syncMutex);
        if (syncDone.wait_for(lock, std::chrono::milliseconds(5),
                              [&] { return state->finished || !requests.empty(); }) &&
            state->finished)
            return true;
        if (timeUp()) return false;
    }
}
