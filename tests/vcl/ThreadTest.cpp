// TThread: the body on its own thread, the calls it hands to the main thread,
// and its end delivered on the main thread however the body ended.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/vcl/Thread.h"
#include "tests/support/vcl/Testing.h"

namespace {

// The tests' main() makes the application object, on the thread that starts
// the program (and makes this value).
const std::thread::id mainThread = std::this_thread::get_id();

bool OnMainThread() {
    return std::this_thread::get_id() == mainThread;
}

// Runs the main thread's loop until the condition holds (bounded).
bool PumpUntil(const std::function<bool()>& done, int ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        vcltest::ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A thread whose body the test gives; it tells when it is destroyed.
struct Body : TThread {
    std::function<void(Body&)> body;
    bool* destroyed = nullptr;
    bool bodyOnMain = true;
    explicit Body(std::function<void(Body&)> b) : TThread(true), body(std::move(b)) {}
    ~Body() override {
        StopAndWait(); // the body uses this object's own parts
        if (destroyed) *destroyed = true;
    }
    void Sync(const std::function<void()>& f) { Synchronize(f); }

protected:
    void Execute() override {
        bodyOnMain = OnMainThread();
        body(*this);
    }
};

TEST(Thread, OnTerminateRunsOnceOnTheMainThreadThenAFreeOnTerminateThreadIsFreed) {
    struct Case {
        const char* name;
        std::function<void(Body&)> body;
        bool fatal;
    } cases[] = {
        {"returns", [](Body&) {}, false},
        {"raises Exception", [](Body&) { throw Exception(std::string_view("сбой")); }, true},
        {"raises something else", [](Body&) { throw 42; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool destroyed = false, terminatedOnMain = false, fatalSeen = false, bodyOnMain = true;
        int terminations = 0;
        auto* t = new Body(c.body);
        t->destroyed = &destroyed;
        t->FreeOnTerminate = true;
        t->OnTerminate = [&](TObject* sender) {
            ++terminations;
            terminatedOnMain = OnMainThread();
            auto* self = static_cast<Body*>(sender);
            fatalSeen = self->FatalException() != nullptr;
            bodyOnMain = self->bodyOnMain;
            EXPECT_FALSE(destroyed) << "the thread is freed after OnTerminate";
        };
        t->Resume();
        ASSERT_TRUE(PumpUntil([&] { return destroyed; }));
        EXPECT_EQ(terminations, 1);
        EXPECT_TRUE(terminatedOnMain);
        EXPECT_FALSE(bodyOnMain) << "Execute runs on a thread of its own";
        EXPECT_EQ(fatalSeen, c.fatal);
        vcltest::ProcessEvents();
        EXPECT_EQ(terminations, 1);
    }
}

TEST(Thread, SynchronizeRunsOnTheMainThreadInOrderAndRaisesThereErrorsInTheCaller) {
    std::vector<int> order;
    std::vector<bool> onMain;
    bool caught = false, done = false;
    Body t([&](Body& self) {
        for (int i = 0; i < 50; ++i)
            self.Sync([&, i] {
                order.push_back(i);
                onMain.push_back(OnMainThread());
            });
        try {
            self.Sync([] { throw std::runtime_error("в главном потоке"); });
        } catch (const std::runtime_error&) {
            caught = true;
        }
    });
    t.OnTerminate = [&](TObject*) { done = true; };
    t.Resume();
    ASSERT_TRUE(PumpUntil([&] { return done; }));
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(order[i], i);
        EXPECT_TRUE(onMain[i]);
    }
    EXPECT_TRUE(caught);
}

// The main thread waits for a thread that still hands it calls: WaitFor serves
// them, so neither waits for the other for ever.
TEST(Thread, TerminateIsSeenByTheBodyAndWaitForServesItsCalls) {
    std::atomic<bool> running{false};
    int served = 0, terminations = 0;
    bool destroyed = false;
    auto* t = new Body([&](Body& self) {
        running = true;
        while (!self.Terminated())
            self.Sync([&] { ++served; });
        for (int i = 0; i < 5; ++i)
            self.Sync([&] { ++served; });
    });
    t->destroyed = &destroyed;
    t->FreeOnTerminate = true;
    t->OnTerminate = [&](TObject*) { ++terminations; };
    t->Resume();
    ASSERT_TRUE(PumpUntil([&] { return running.load() && served > 3; }));
    t->Terminate();
    t->WaitFor(); // the thread frees itself meanwhile
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(terminations, 1);
    EXPECT_GE(served, 9);
}

// Threads that hand the main thread a call again as soon as the last is served:
// a round of the loop (ProcessMessages) and WaitFor run what waits and return,
// rather than serving the newer calls for as long as the threads go on.
TEST(Thread, ARoundOfTheLoopAndWaitForEndWhileOtherThreadsKeepHandingCalls) {
    constexpr int threadCount = 4;
    int served = 0;
    bool overran = false;
    bool inRound = false;
    std::chrono::steady_clock::time_point roundStart;
    std::vector<std::unique_ptr<Body>> threads;
    const auto stopAll = [&] {
        for (auto& t : threads) t->Terminate();
    };
    for (int i = 0; i < threadCount; ++i)
        threads.push_back(std::make_unique<Body>([&](Body& self) {
            while (!self.Terminated())
                self.Sync([&] {
                    ++served;
                    // A round still serving after seconds would never end:
                    // the threads are stopped, so that the test can say so.
                    if (inRound &&
                        std::chrono::steady_clock::now() - roundStart > std::chrono::seconds(5)) {
                        overran = true;
                        stopAll();
                    }
                });
        }));
    const auto round = [&](const std::function<void()>& f) {
        inRound = true;
        roundStart = std::chrono::steady_clock::now();
        f();
        inRound = false;
    };
    for (auto& t : threads) t->Resume();
    for (int i = 0; i < 200 && !overran && served < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2)); // the calls pile up
        round([] { vcltest::ProcessEvents(); });
    }
    EXPECT_FALSE(overran) << "a round of the loop served the threads' newer calls for ever";
    EXPECT_GE(served, 50);

    threads[0]->Terminate();
    round([&] { threads[0]->WaitFor(); });
    EXPECT_FALSE(overran) << "WaitFor served the other threads' calls for ever";

    stopAll();
    for (auto& t : threads) t->WaitFor();
}

TEST(Thread, AThreadThatCannotStartSaysWhyAndAStartedOneCannotStartAgain) {
    TThread::SetStartFailureForTests(EAGAIN);
    bool ran = false;
    {
        Body t([&](Body&) { ran = true; });
        try {
            t.Resume();
            ADD_FAILURE() << "must raise";
        } catch (const EThread& e) {
            EXPECT_EQ(ToUtf8(e.Message()), "Не удалось запустить поток: Недостаточно системных "
                                           "ресурсов для завершения операции.");
        }
        TThread::SetStartFailureForTests(0);
    } // destroying a thread that never ran does not wait
    EXPECT_FALSE(ran);

    bool done = false;
    Body t([](Body&) {});
    t.OnTerminate = [&](TObject*) { done = true; };
    t.Resume();
    EXPECT_THROW(t.Resume(), EThread);
    ASSERT_TRUE(PumpUntil([&] { return done; }));
}

// Not suspended, a thread starts once the main thread's loop runs again, so its
// Execute never meets an object still being made; one freed before that never runs.
TEST(Thread, ANotSuspendedThreadStartsFromTheLoop) {
    struct Counted : TThread {
        std::atomic<int>& runs;
        int value;
        Counted(std::atomic<int>& r) : TThread(false), runs(r), value(7) {}
        void Execute() override { runs += value; }
    };
    std::atomic<int> runs{0};
    bool done = false;
    auto* t = new Counted(runs);
    t->OnTerminate = [&](TObject*) { done = true; };
    t->FreeOnTerminate = true;
    ASSERT_TRUE(PumpUntil([&] { return done; }));
    EXPECT_EQ(runs.load(), 7);

    delete new Counted(runs);
    vcltest::ProcessEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(runs.load(), 7);
}

// A thread that is not freed on termination is waited for by its destructor.
TEST(Thread, DestroyingARunningThreadStopsItAndWaits) {
    std::atomic<bool> started{false};
    bool ended = false;
    {
        Body t([&](Body& self) {
            started = true;
            while (!self.Terminated())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            self.Sync([&] { ended = true; });
        });
        t.Resume();
        while (!started)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(ended);
}

} // namespace
