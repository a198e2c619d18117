// The transport on a private session bus, against the test host program that
// the bus starts from its .service file.
#include <gtest/gtest.h>

#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "host/linux/TrassantTransport.h"
#include "host/Trassant_ocx.h"
#include "platform/com/Activation.h"
#include "platform/com/Apartment.h"
#include "platform/com/Bstr.h"
#include "platform/com/linux/BusServer.h"
#include "platform/com/Variant.h"
#include "tests/com/ComObjects.h"
#include "tests/com/TestHostIds.h"

namespace {

using namespace std::chrono_literals;
using Trassant_tlb::IID_ITrassantAutomation;
using Trassant_tlb::ITrassantAutomation;
using Trassant_tlb::ITrassantAutomationPtr;
using Clock = std::chrono::steady_clock;

std::thread::id gMainThread;

void RegisterProxies() {
    Trassant_tlb::RegisterTrassantProxy(CLSID_TestHost);
    Trassant_tlb::RegisterTrassantProxy(CLSID_NoService);
}

HRESULT StartTestHost(ITrassantAutomationPtr& out) {
    ITrassantAutomation* p = nullptr;
    const HRESULT hr =
        CoCreateInstance(CLSID_TestHost, nullptr, CLSCTX_SERVER, IID_ITrassantAutomation, (void**)&p);
    out.Attach(p);
    return hr;
}

bool TestHostRunning() {
    IUnknown* p = nullptr;
    if (GetActiveObject(CLSID_TestHost, nullptr, &p) != S_OK) return false;
    p->Release();
    return true;
}

// Waits (bounded) until the bus no longer knows the test host.
bool WaitTestHostGone() {
    const auto until = Clock::now() + 5s;
    while (TestHostRunning()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

void KillTestHost(pid_t pid) {
    ASSERT_GT(pid, 0);
    kill(pid, SIGKILL);
    ASSERT_TRUE(WaitTestHostGone());
}

// Runs the calling thread's Qt event loop until done() or ms have passed.
bool SpinUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done() || t.elapsed() > ms) loop.quit();
    });
    poll.start();
    loop.exec();
    return done();
}

// A server of the test's own, served on a thread of its own for one test,
// stopped and waited for when it goes.
class ServerOnAThread {
public:
    ServerOnAThread(const std::string& name, combus::BusDispatchFn dispatch,
                    std::function<void(const std::string&)> onPeerGone = nullptr) {
        std::promise<HRESULT> started;
        auto result = started.get_future();
        thread_ = std::thread([&] {
            combus::BusServer s(name, Trassant_tlb::kTrassantObjectPath,
                                Trassant_tlb::kTrassantInterface, std::move(dispatch));
            if (onPeerGone) s.SetOnPeerGone(std::move(onPeerGone));
            server_ = &s;
            const HRESULT hr = s.Start();
            started.set_value(hr);
            if (hr == S_OK) s.Run();
        });
        started_ = result.get();
    }
    ~ServerOnAThread() {
        if (started_ == S_OK) server_->Stop();
        thread_.join();
    }
    ServerOnAThread(const ServerOnAThread&) = delete;
    ServerOnAThread& operator=(const ServerOnAThread&) = delete;
    HRESULT Started() const { return started_; }
    combus::BusServer& Server() { return *server_; }

private:
    std::thread thread_;
    combus::BusServer* server_ = nullptr;
    HRESULT started_ = E_FAIL;
};

struct Transport : ::testing::Test {
    ITrassantAutomationPtr host;
    void SetUp() override {
        CoInitialize(nullptr);
        RegisterProxies();
        CoSetCallTimeout(10s);
        ASSERT_EQ(StartTestHost(host), S_OK);
    }
    void TearDown() override {
        host.Reset();
        CoUninitialize();
    }
    pid_t HostPid() {
        LONG pid = 0;
        EXPECT_EQ(host->get_CarFlags(&pid), S_OK);
        return pid;
    }
};

TEST_F(Transport, TextsRoundTripExactly) {
    std::u16string megabyte(1 << 19, u'\0'); // 2^19 units, one megabyte
    for (std::size_t i = 0; i < megabyte.size(); ++i) megabyte[i] = char16_t(i * 7919u);
    struct Case {
        const char* what;
        std::u16string text;
        bool null;
    };
    const Case cases[] = {
        {"empty", u"", false},
        {"null", u"", true},
        {"Cyrillic", u"ГАЗель «Next» А123ВС 77 — водитель Ёлкин", false},
        {"inner NUL", std::u16string(u"до\0после", 8), false},
        {"lone surrogates", std::u16string{u'a', char16_t(0xD800), u'b', char16_t(0xDC00)}, false},
        {"one megabyte", megabyte, false},
    };
    for (const Case& c : cases) {
        BSTR in = c.null ? nullptr : BstrFromText(c.text);
        EXPECT_EQ(host->set_PropertyValue(in), S_OK) << c.what;
        SysFreeString(in);
        BSTR out = nullptr;
        EXPECT_EQ(host->get_PropertyValue(&out), S_OK) << c.what;
        EXPECT_TRUE(TextFromBstr(out) == c.text) << c.what;
        EXPECT_EQ(SysStringLen(out), c.text.size()) << c.what;
        SysFreeString(out);
    }
    // A null text from the host reads as an empty text.
    BSTR version = nullptr;
    EXPECT_EQ(host->get_CurrentVersion(&version), S_OK);
    EXPECT_EQ(SysStringLen(version), 0u);
    SysFreeString(version);
}

TEST_F(Transport, ValuesAndHResultsArriveUnchanged) {
    LONG n = 0;
    EXPECT_EQ(host->get_GroupsNum(&n), S_OK);
    EXPECT_EQ(n, kTestGroupsNum);
    double lat = 0;
    EXPECT_EQ(host->get_CarLatitude(&lat), S_OK);
    EXPECT_EQ(lat, kTestLatitude);

    for (HRESULT hr : {kTestHostFailure, E_FAIL, S_FALSE, S_OK, HRESULT(0x7FFFFFFF)})
        EXPECT_EQ(host->SetCarIndexByDevice(hr), hr);

    // A failing read brings its HRESULT and what the host left in the value.
    BSTR number = nullptr;
    EXPECT_EQ(host->get_CarNumber(&number), kTestHostFailure);
    EXPECT_EQ(TextFromBstr(number), u"частично");
    SysFreeString(number);

    // An entry the host does not serve answers its own E_NOTIMPL.
    double distance = 0;
    EXPECT_EQ(host->get_TripDistance(&distance), E_NOTIMPL);

    // A method's arguments arrive in order.
    TBstr file(u"ГруппаА.grp"), begin(u"01.02.2026 00:00:00"), end(u"07.02.2026 23:59:59"),
        gsm(u"GSM");
    EXPECT_EQ(host->StartComputing(file.get(), 1234, begin.get(), end.get(), gsm.get(), 1), S_OK);
    TBstr call;
    EXPECT_EQ(host->get_PropertyName(call.out()), S_OK);
    EXPECT_EQ(call.Text(), u"ГруппаА.grp|1234|01.02.2026 00:00:00|07.02.2026 23:59:59|GSM|1");
}

TEST_F(Transport, VariantsOfEachKindArrive) {
    VARIANT v;
    VariantInit(&v);
    ASSERT_EQ(host->get_TrackCrdsArray(&v), S_OK);
    ASSERT_EQ(v.vt, VT_BSTR);
    EXPECT_EQ(TextFromBstr(v.bstrVal), u"трек");
    VariantClear(&v);
    ASSERT_EQ(host->get_Counters12Array(&v), S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, -7);
    ASSERT_EQ(host->get_Counters34Array(&v), S_OK);
    EXPECT_EQ(v.vt, VT_ERROR);
    EXPECT_EQ(v.scode, E_FAIL);
}

TEST(Activation, StartsTheServerThatWasNotRunning) {
    CoInitialize(nullptr);
    RegisterProxies();
    CoSetCallTimeout(10s);
    {
        // Leave the bus without a test host first.
        ITrassantAutomationPtr old;
        IUnknown* p = nullptr;
        if (GetActiveObject(CLSID_TestHost, nullptr, &p) == S_OK) {
            p->QueryInterface(IID_ITrassantAutomation, (void**)&old);
            p->Release();
            LONG pid = 0;
            ASSERT_EQ(old->get_CarFlags(&pid), S_OK);
            KillTestHost(pid);
        }
    }
    IUnknown* unk = nullptr;
    EXPECT_EQ(GetActiveObject(CLSID_TestHost, nullptr, &unk), MK_E_UNAVAILABLE);
    EXPECT_EQ(unk, nullptr);

    ASSERT_EQ(CoCreateInstance(CLSID_TestHost, nullptr, CLSCTX_SERVER, IID_IUnknown, (void**)&unk), S_OK);
    ITrassantAutomationPtr started;
    ASSERT_EQ(unk->QueryInterface(IID_ITrassantAutomation, (void**)&started), S_OK);
    unk->Release();
    LONG n = 0, pid1 = 0, pid2 = 0;
    EXPECT_EQ(started->get_GroupsNum(&n), S_OK);
    EXPECT_EQ(n, kTestGroupsNum);

    // Now it is running: lookup finds the same host.
    ASSERT_EQ(GetActiveObject(CLSID_TestHost, nullptr, &unk), S_OK);
    ITrassantAutomationPtr running;
    ASSERT_EQ(unk->QueryInterface(IID_ITrassantAutomation, (void**)&running), S_OK);
    unk->Release();
    EXPECT_EQ(started->get_CarFlags(&pid1), S_OK);
    EXPECT_EQ(running->get_CarFlags(&pid2), S_OK);
    EXPECT_EQ(pid1, pid2);
    started.Reset();
    running.Reset();
    CoUninitialize();
}

TEST(Activation, ClassWithoutServiceFileIsNotRegistered) {
    CoInitialize(nullptr);
    RegisterProxies();
    IUnknown* unk = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_NoService, nullptr, CLSCTX_SERVER, IID_IUnknown, (void**)&unk),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(GetActiveObject(CLSID_NoService, nullptr, &unk), MK_E_UNAVAILABLE);
    EXPECT_EQ(unk, nullptr);
    CoUninitialize();
}

TEST(Apartments, SeparateConnectionsAndObjects) {
    constexpr GUID kLocal = {0x0BADF00D, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    CoInitialize(nullptr);
    RegisterProxies();
    const std::string mainName = CoApartmentBusName();
    ASSERT_FALSE(mainName.empty());

    ITrassantAutomationPtr mainHost;
    ASSERT_EQ(StartTestHost(mainHost), S_OK);
    CountedObject local;
    DWORD reg = 0;
    ASSERT_EQ(RegisterActiveObject(&local, kLocal, ACTIVEOBJECT_STRONG, &reg), S_OK);

    std::string workerName;
    HRESULT workerSeesLocal = S_OK, wrongThread = S_OK, workerRead = E_FAIL;
    LONG workerValue = 0;
    std::thread worker([&] {
        CoInitialize(nullptr);
        workerName = CoApartmentBusName();
        IUnknown* p = nullptr;
        workerSeesLocal = GetActiveObject(kLocal, nullptr, &p);
        // The main thread's proxy refuses to be used here.
        LONG n = 0;
        wrongThread = mainHost->get_GroupsNum(&n);
        ITrassantAutomationPtr own;
        if (StartTestHost(own) == S_OK)
            for (int i = 0; i < 50; ++i) workerRead = own->get_GroupsNum(&workerValue);
        own.Reset();
        CoUninitialize();
    });
    LONG n = 0;
    HRESULT mainRead = S_OK;
    for (int i = 0; i < 50 && mainRead == S_OK; ++i) mainRead = mainHost->get_GroupsNum(&n);
    worker.join();

    EXPECT_FALSE(workerName.empty());
    EXPECT_NE(workerName, mainName);
    EXPECT_EQ(workerSeesLocal, MK_E_UNAVAILABLE);
    EXPECT_EQ(wrongThread, RPC_E_WRONG_THREAD);
    EXPECT_EQ(mainRead, S_OK);
    EXPECT_EQ(workerRead, S_OK);
    EXPECT_EQ(workerValue, kTestGroupsNum);
    IUnknown* p = nullptr;
    EXPECT_EQ(GetActiveObject(kLocal, nullptr, &p), S_OK);
    if (p) p->Release();
    RevokeActiveObject(reg, nullptr);
    mainHost.Reset();
    CoUninitialize();
}

TEST_F(Transport, HungHostTimesOutWithinTheBound) {
    const pid_t pid = HostPid();
    CoSetCallTimeout(500ms);
    const auto t0 = Clock::now();
    EXPECT_EQ(host->Sleep(4000), RPC_E_TIMEOUT);
    EXPECT_LT(Clock::now() - t0, 4s); // did not wait for the host
    CoSetCallTimeout(10s);
    KillTestHost(pid);
}

// Another thread gives up a call that waits for the host: the call ends at
// once as cancelled, the host's late answer changes nothing, and a new proxy
// reaches the host again. Cancelling a thread that waits for no call, or one
// that never allowed it, gives up nothing.
TEST_F(Transport, ACallGivenUpByAnotherThreadEndsAtOnce) {
    const DWORD caller = GetCurrentThreadId();
    const auto cancelFrom = [](DWORD thread) {
        return std::async(std::launch::async, [thread] { return CoCancelCall(thread, 0); }).get();
    };
    EXPECT_EQ(cancelFrom(caller), CO_E_CANCEL_DISABLED);
    ASSERT_EQ(CoEnableCallCancellation(nullptr), S_OK);
    EXPECT_EQ(cancelFrom(caller), RPC_E_CALL_COMPLETE);

    std::promise<HRESULT> cancelled;
    std::thread canceller([&] {
        std::this_thread::sleep_for(300ms);
        cancelled.set_value(CoCancelCall(caller, 0));
    });
    const auto t0 = Clock::now();
    EXPECT_EQ(host->Sleep(4000), RPC_E_CALL_CANCELED);
    EXPECT_LT(Clock::now() - t0, 3s) << "given up, not waited for";
    canceller.join();
    EXPECT_EQ(cancelled.get_future().get(), S_OK);
    LONG n = 0;
    EXPECT_EQ(host->get_GroupsNum(&n), RPC_E_DISCONNECTED) << "its connection went with the call";
    ASSERT_EQ(CoDisableCallCancellation(nullptr), S_OK);
    EXPECT_EQ(cancelFrom(caller), CO_E_CANCEL_DISABLED);

    // The host, done with its sleep, serves a new client.
    ITrassantAutomationPtr again;
    ASSERT_EQ(StartTestHost(again), S_OK);
    EXPECT_EQ(again->get_GroupsNum(&n), S_OK);
}

TEST_F(Transport, KilledHostIsAFailureNotAHang) {
    const pid_t pid = HostPid();
    std::thread killer([pid] {
        std::this_thread::sleep_for(300ms);
        kill(pid, SIGKILL);
    });
    const auto t0 = Clock::now();
    EXPECT_EQ(host->Sleep(20000), RPC_E_DISCONNECTED);
    EXPECT_LT(Clock::now() - t0, 10s);
    killer.join();
    LONG n = 0;
    EXPECT_EQ(host->get_GroupsNum(&n), RPC_E_SERVER_UNAVAILABLE);
    EXPECT_TRUE(WaitTestHostGone());
}

TEST_F(Transport, HostExitingDuringACallIsDisconnected) {
    TBstr name(u"x");
    EXPECT_EQ(host->ExportDataToFile(name.get(), 3, 0), RPC_E_DISCONNECTED);
    EXPECT_TRUE(WaitTestHostGone());
    // The next activation starts a fresh host.
    ITrassantAutomationPtr again;
    ASSERT_EQ(StartTestHost(again), S_OK);
    LONG n = 0;
    EXPECT_EQ(again->get_GroupsNum(&n), S_OK);
}

TEST_F(Transport, ProxyOutlivingItsApartmentAnswersDisconnected) {
    std::thread([] {
        CoInitialize(nullptr);
        ITrassantAutomationPtr p;
        ASSERT_EQ(StartTestHost(p), S_OK);
        CoUninitialize();
        LONG n = 0;
        EXPECT_EQ(p->get_GroupsNum(&n), RPC_E_DISCONNECTED);
        p.Reset();
    }).join();
}

// Subscribing to the host's notifications goes over the apartment's own
// connection, on its own thread. When that cannot be done the proxy's point
// refuses the sink, and the component stays unsubscribed.
TEST_F(Transport, AdviceThatCannotSubscribeIsRefused) {
    struct Case {
        const char* what;
        bool closeApartment; // the proxy's apartment is left before the advice
        HRESULT expected;
    };
    for (const Case& c : {Case{"apartment closed", true, RPC_E_DISCONNECTED},
                          Case{"another thread", false, RPC_E_WRONG_THREAD}}) {
        SCOPED_TRACE(c.what);
        std::thread([&] {
            ITrassantAutomationPtr p;
            if (c.closeApartment) {
                CoInitialize(nullptr);
                ASSERT_EQ(StartTestHost(p), S_OK);
                CoUninitialize();
            } else {
                p = host; // made on the main thread
            }
            IConnectionPointContainer* cpc = nullptr;
            ASSERT_EQ(p->QueryInterface(IID_IConnectionPointContainer, (void**)&cpc), S_OK);
            IConnectionPoint* cp = nullptr;
            ASSERT_EQ(cpc->FindConnectionPoint(Trassant_tlb::DIID_ITrassantAutomationEvents, &cp),
                      S_OK);
            cpc->Release();
            RecordingSink sink;
            for (int attempt = 0; attempt < 2; ++attempt) {
                DWORD cookie = 7;
                EXPECT_EQ(cp->Advise(&sink, &cookie), c.expected);
                EXPECT_EQ(cookie, 0u);
            }
            EXPECT_EQ(sink.refs, 1u) << "a refused sink must not be kept";
            cp->Release();

            {
                TObjectPtr<Trassant_tlb::TTrassantAutomation> component(
                    new Trassant_tlb::TTrassantAutomation(nullptr));
                component->ConnectTo(p);
                EXPECT_EQ(component->EventsConnection(), 0u);
            }
            p.Reset();
        }).join();
    }
    // The main thread's own advice still subscribes.
    TObjectPtr<Trassant_tlb::TTrassantAutomation> component(
        new Trassant_tlb::TTrassantAutomation(nullptr));
    component->ConnectTo(host);
    EXPECT_NE(component->EventsConnection(), 0u);
}

// A server whose name is owned by another fails to start, every time, and has
// nothing to serve; once the name is free it starts.
TEST(BusServerStart, NameOwnedElsewhereFailsEveryTimeAndLeavesNothingOpen) {
    const std::string name = "org.trassant.Test.Taken";
    auto answerNothing = [](combus::BusRequest&) { return false; };
    auto owner = std::make_unique<combus::BusServer>(name, Trassant_tlb::kTrassantObjectPath,
                                                     Trassant_tlb::kTrassantInterface,
                                                     answerNothing);
    ASSERT_EQ(owner->Start(), S_OK);

    combus::BusServer second(name, Trassant_tlb::kTrassantObjectPath,
                             Trassant_tlb::kTrassantInterface, answerNothing);
    EXPECT_EQ(second.Start(), CO_E_SERVER_EXEC_FAILURE);
    ASSERT_EQ(second.Start(), CO_E_SERVER_EXEC_FAILURE);
    EXPECT_EQ(second.Run(), 1) << "a server that failed to start must not serve";

    owner.reset();
    // The bus frees the name when it sees the owner's connection close.
    HRESULT hr = E_FAIL;
    const auto until = Clock::now() + 5s;
    while ((hr = second.Start()) == CO_E_SERVER_EXEC_FAILURE && Clock::now() < until)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(hr, S_OK);
}

// A server held up (as a host stopped with SIGSTOP is, or one swapped out)
// while a client leaves the bus: a thread about to make its work final asks
// to hear the bus first, and learns of that client before it goes on.
TEST(BusServerHearing, WhatTheBusSaidBeforeTheAskIsHeardBeforeItReturns) {
    const std::string name = "org.trassant.Test.Hearing";
    std::promise<void> held, release;
    std::shared_future<void> released = release.get_future().share();
    std::mutex m;
    std::size_t gone = 0;
    const auto goneNow = [&] {
        std::lock_guard lock(m);
        return gone;
    };
    {
        ServerOnAThread serving(
            name,
            [&](combus::BusRequest& r) {
                if (std::string(r.Member()) != "Hold") return false;
                held.set_value();
                released.wait();
                r.Reply(S_OK);
                return true;
            },
            [&](const std::string&) {
                std::lock_guard lock(m);
                ++gone;
            });
        ASSERT_EQ(serving.Started(), S_OK) << "cannot serve " << name;
        const std::string bus = "dbus-send --session --print-reply ";
        // The serving thread is held in a call.
        auto holder = std::async(std::launch::async, [&] {
            return std::system((bus + "--dest=" + name + " " + Trassant_tlb::kTrassantObjectPath +
                                " " + Trassant_tlb::kTrassantInterface + ".Hold >/dev/null")
                                   .c_str());
        });
        // The held call goes on however the test ends, so the server can stop.
        struct LetGo {
            std::promise<void>& release;
            bool done = false;
            void operator()() {
                if (!done) release.set_value();
                done = true;
            }
            ~LetGo() { (*this)(); }
        } letGo{release};
        ASSERT_EQ(held.get_future().wait_for(10s), std::future_status::ready);
        const std::size_t before = goneNow();
        // A client comes and goes; the bus tells the server, which reads nothing.
        ASSERT_EQ(std::system((bus + "--dest=org.freedesktop.DBus /org/freedesktop/DBus "
                                     "org.freedesktop.DBus.GetId >/dev/null")
                                  .c_str()),
                  0);
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(goneNow(), before) << "the server was to be held";
        // Asked while the server is held, which goes on a moment later.
        auto heard = std::async(std::launch::async, [&] {
            serving.Server().HearPending();
            return goneNow();
        });
        std::this_thread::sleep_for(100ms);
        letGo();
        EXPECT_GT(heard.get(), before) << "returned before the client's leaving was heard";
        EXPECT_EQ(holder.get(), 0);
    }
    // Not serving: answers at once.
    combus::BusServer idle(name, Trassant_tlb::kTrassantObjectPath,
                           Trassant_tlb::kTrassantInterface,
                           [](combus::BusRequest&) { return false; });
    idle.HearPending();
}

// A server that answers in shapes the table does not have.
TEST(MalformedReplies, AreFailuresNotGarbage) {
    const std::string name = "org.trassant.Test.Malformed";
    ServerOnAThread serving(name, [](combus::BusRequest& r) {
        const std::string m = r.Member();
        if (m == "get_GroupsNum")
            r.Reply(S_OK, 1.5); // "id"
        else if (m == "get_CarLatitude")
            r.Reply(S_OK); // no value
        else if (m == "SetCarIndexByDevice")
            r.Reply(S_OK, LONG(5));
        else if (m == "get_CarModel")
            r.ReplyError("org.example.Odd", "odd");
        else
            return false;
        return true;
    });
    ASSERT_EQ(serving.Started(), S_OK) << "cannot serve " << name;

    CoInitialize(nullptr);
    ITrassantAutomationPtr p;
    ASSERT_EQ(Trassant_tlb::CreateTrassantProxy(name.c_str(), IID_ITrassantAutomation, (void**)&p), S_OK);
    LONG n = 77;
    EXPECT_EQ(p->get_GroupsNum(&n), RPC_E_INVALID_DATA);
    EXPECT_EQ(n, 77);
    double d = 1;
    EXPECT_EQ(p->get_CarLatitude(&d), RPC_E_INVALID_DATA);
    EXPECT_EQ(p->SetCarIndexByDevice(1), RPC_E_INVALID_DATA);
    BSTR b = nullptr;
    EXPECT_EQ(p->get_CarModel(&b), RPC_E_CALL_FAILED);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(p->get_TripsNum(&n), RPC_E_SERVERFAULT); // unknown member
    p.Reset();
    CoUninitialize();
}

TEST_F(Transport, EventsReachAdvisedSinksOnTheOwningThread) {
    IConnectionPointContainer* cpc = nullptr;
    ASSERT_EQ(host->QueryInterface(IID_IConnectionPointContainer, (void**)&cpc), S_OK);
    IConnectionPoint* cp = nullptr;
    EXPECT_EQ(cpc->FindConnectionPoint(IID_IDispatch, &cp), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(cpc->FindConnectionPoint(Trassant_tlb::DIID_ITrassantAutomationEvents, &cp), S_OK);
    cpc->Release();

    RecordingSink advised, unadvised;
    DWORD c1 = 0, c2 = 0;
    ASSERT_EQ(cp->Advise(&advised, &c1), S_OK);
    ASSERT_EQ(cp->Advise(&unadvised, &c2), S_OK);
    ASSERT_EQ(cp->Unadvise(c2), S_OK);

    // Emitted by another host thread well after the reply: it comes in through
    // the event loop.
    EXPECT_EQ(host->ShowApplication(), S_OK);
    EXPECT_TRUE(SpinUntil([&] { return !advised.got.empty(); }, 5000));
    EXPECT_EQ(advised.got, std::vector<DISPID>{Trassant_tlb::DISPID_OnEndComputing});
    ASSERT_EQ(advised.threads.size(), 1u);
    EXPECT_EQ(advised.threads[0], gMainThread);
    EXPECT_TRUE(unadvised.got.empty());

    // Emitted during the call: handed out right after it returns.
    EXPECT_EQ(host->HideApplication(), S_OK);
    EXPECT_EQ(advised.got.size(), 2u);

    ASSERT_EQ(cp->Unadvise(c1), S_OK);
    EXPECT_EQ(host->HideApplication(), S_OK);
    EXPECT_EQ(advised.got.size(), 2u);
    EXPECT_EQ(advised.refs, 1u);
    EXPECT_EQ(unadvised.refs, 1u);
    cp->Release();
}

TEST_F(Transport, WorkerWithoutEventLoopGetsEventsAfterItsCalls) {
    std::vector<DISPID> got;
    std::vector<std::thread::id> threads;
    std::thread::id workerId;
    std::thread([&] {
        workerId = std::this_thread::get_id();
        CoInitialize(nullptr);
        ITrassantAutomationPtr own;
        ASSERT_EQ(StartTestHost(own), S_OK);
        IConnectionPointContainer* cpc = nullptr;
        ASSERT_EQ(own->QueryInterface(IID_IConnectionPointContainer, (void**)&cpc), S_OK);
        IConnectionPoint* cp = nullptr;
        ASSERT_EQ(cpc->FindConnectionPoint(Trassant_tlb::DIID_ITrassantAutomationEvents, &cp), S_OK);
        cpc->Release();
        RecordingSink sink;
        DWORD cookie = 0;
        ASSERT_EQ(cp->Advise(&sink, &cookie), S_OK);
        EXPECT_EQ(own->HideApplication(), S_OK);
        got = sink.got;
        threads = sink.threads;
        cp->Unadvise(cookie);
        cp->Release();
        own.Reset();
        CoUninitialize();
    }).join();
    EXPECT_EQ(got, std::vector<DISPID>{Trassant_tlb::DISPID_OnChangeCarsLists});
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads[0], workerId);
}

} // namespace

int main(int argc, char** argv) {
    gMainThread = std::this_thread::get_id();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
