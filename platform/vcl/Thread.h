// TThread: a body (Execute) on a thread of its own, with the platform's ways
// back to the main thread: Synchronize runs a call there and waits for it, and
// OnTerminate is delivered there once Execute has returned, however it returned.
// A free-on-terminate thread is then deleted, on the main thread.
//
// The main thread is the one that runs the application's event loop; it serves
// the calls of Synchronize from that loop (or from WaitFor).
#pragma once

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Exception.h"

class EThread : public Exception {
public:
    using Exception::Exception;
};

class TThread : public TObject {
public:
    // Suspended, the thread waits for Resume (or Start); otherwise the main
    // thread's loop starts it as soon as it runs again, once the object is whole.
    explicit TThread(bool CreateSuspended);
    // A thread still running is asked to terminate and waited for. By then the
    // derived parts are gone, so a class whose object may be destroyed while
    // its Execute runs calls StopAndWait in its own destructor.
    ~TThread() override;

    // Starts a suspended thread. Raises EThread with the system's reason when
    // the thread cannot be started, and for a thread started already.
    void Resume();
    void Start() { Resume(); }

    // Asks the body to stop: sets the flag it polls. Does not wait.
    void Terminate() { terminated_.store(true, std::memory_order_release); }
    bool Terminated() const { return terminated_.load(std::memory_order_acquire); }

    // Waits until Execute has returned and OnTerminate has run; on the main
    // thread it serves the thread's Synchronize calls (and message boxes)
    // meanwhile. For a free-on-terminate thread, call it while the object is
    // still there (before its OnTerminate): the thread is freed as it ends.
    void WaitFor();
    // The same within `bound`: true when the thread has ended by then, false
    // when it still runs (and then goes on, and is not waited for).
    bool WaitFor(std::chrono::milliseconds bound);

    bool FreeOnTerminate = false;
    TNotifyEvent OnTerminate;
    // What escaped Execute, if anything; kept for OnTerminate to look at.
    std::exception_ptr FatalException() const { return fatal_; }

    // Runs `method` on the main thread and waits for it; an exception it raises
    // is raised again in the caller. On the main thread it simply runs.
    static void Synchronize(TThread* thread, const std::function<void()>& method);
    // Runs `method` on the main thread from its message loop, after what waits
    // there already, and returns at once, on the main thread too. An exception
    // it raises goes to the application's error display. Nothing happens
    // without a main thread.
    static void ForceQueue(TThread* thread, std::function<void()> method);
    // Runs what threads have handed to the main thread. Main thread only.
    static void CheckSynchronize();

    // Test seam: while set, starting a thread fails with this system error
    // number, as when the system has no thread left to give.
    static void SetStartFailureForTests(int errorNumber);

protected:
    // Asks a running thread to terminate and waits for it (see the destructor);
    // nothing for a thread that has not started or has ended.
    void StopAndWait();
    virtual void Execute() = 0;
    // Calls OnTerminate on the main thread.
    virtual void DoTerminate();
    void Synchronize(const std::function<void()>& method) { Synchronize(this, method); }

private:
    struct State;
    static void Run(TThread* thread, std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
    std::atomic<bool> terminated_{false};
    std::exception_ptr fatal_;
};
