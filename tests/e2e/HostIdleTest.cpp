// trassant-host leaves when nobody needs it (--idle-exit): some seconds after
// the last call, with clients still connected but silent, and the bus starts
// it again for the next call; never while a computation or a file write of
// any client is under way.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include "host/linux/TrassantTransport.h"
#include "platform/com/Bstr.h"
#include "platform/com/HResult.h"
#include "platform/rtl/Strings.h"
#include "tests/e2e/BusClient.h"
#include "tests/e2e/HostProcess.h"
#include "tests/hostapp/HostTestSupport.h"

namespace {

using namespace Trassant_tlb;
using namespace e2e;
using hostapp::test::TempDir;

constexpr hostapp::UtcSeconds kDay = 1270080000; // 01.04.2010 00:00:00 UTC

HRESULT Start(ITrassantAutomation* h, const char16_t* begin, const char16_t* end) {
    TBstr g(u"a.grp"), b(begin), e(end), gsm(u"GSM");
    return h->StartComputing(g.get(), 1234, b.get(), e.get(), gsm.get(), 0);
}
LONG Groups(BusClient& c, HRESULT* hr = nullptr) {
    LONG n = -1;
    const HRESULT got = c.Run([&](auto h) { return h->get_GroupsNum(&n); });
    if (hr) *hr = got;
    return n;
}

// Started by the bus as the module has it started, with --idle-exit 2: calls
// now and then keep it; two seconds without one, and it goes though a client
// is still connected; the next call has the bus start it again.
TEST(HostIdleExit, LeavesSomeSecondsAfterItsLastCallAndTheBusStartsItAgain) {
    TempDir dir;
    const std::string store = dir.File("fleet.sqlite");
    hostapp::test::MakeSmallStore(store, hostapp::test::TwoTrips(kDay));
    OwnBus bus;
    ASSERT_TRUE(bus.Running());
    ASSERT_TRUE(SetHostEnvironment(bus.Option(), dir.File("data"),
                                   "--db " + store + " --idle-exit 2"));
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);

    ASSERT_TRUE(StartHostService(bus.Option()));
    const pid_t first = HostNameOwnerPid(bus.Option());
    ASSERT_NE(first, 0);
    BusClient silent(TrassantBusName());
    ASSERT_EQ(silent.Created(), S_OK);
    // A call every half second for twice the idle time: the same host answers.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(Groups(silent), 3);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    EXPECT_EQ(HostNameOwnerPid(bus.Option()), first);

    // Silent from now on, and still connected: the host goes all the same.
    EXPECT_TRUE(WaitProcessGone(first, 20)) << "the host is still there";
    EXPECT_FALSE(NameHasOwner(bus.Option()));
    // The silent client's proxy was the gone host's, as after any exit of it.
    HRESULT hr = S_OK;
    Groups(silent, &hr);
    EXPECT_TRUE(FAILED(hr));

    // The next client's call: the bus starts a new host, which serves it.
    ASSERT_TRUE(StartHostService(bus.Option()));
    const pid_t second = HostNameOwnerPid(bus.Option());
    EXPECT_NE(second, 0);
    EXPECT_NE(second, first);
    BusClient next(TrassantBusName());
    EXPECT_EQ(Groups(next), 3);
}

// --idle-exit 1, and a client that starts a computation of three seconds and
// then says nothing: the host stays for the computation, then for an export
// that takes longer than the idle time, and leaves once both are done.
TEST(HostIdleExit, NotWhileAComputationOrAnExportIsUnderWay) {
    TempDir dir;
    const std::string store = dir.File("fleet.sqlite");
    constexpr int kPoints = 3000000; // about 220 MB of KML
    hostapp::test::MakeSmallStore(store, hostapp::test::LongTrack(kDay, kPoints, 1));
    OwnBus bus;
    ASSERT_TRUE(bus.Running());
    const pid_t pid =
        bus.SpawnHost("--db " + store + " --idle-exit 1 --compute-ms 3000", dir.File("data"));
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(WaitForName(bus.Option()));
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
    {
        BusClient c(TrassantBusName());
        ASSERT_EQ(c.Run([](auto h) {
            return Start(h, u"01.04.2010 00:00:00", u"06.05.2010 00:00:00");
        }),
                  S_OK);
        // Twice the idle time without a call, the computation still running.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        ASSERT_TRUE(ProcessAlive(pid));
        LONG busy = 1, trips = -1;
        EXPECT_EQ(c.Run([&](auto h) { return h->get_ComputingBusy(&busy); }), S_OK);
        EXPECT_EQ(busy, 1);
        while (busy && c.Run([&](auto h) { return h->get_ComputingBusy(&busy); }) == S_OK)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(c.Run([&](auto h) { return h->get_TripsNum(&trips); }), S_OK);
        ASSERT_EQ(trips, 1);

        // An export of three million points as KML, watched while it runs.
        const std::string path = dir.File("long.kml");
        const auto t0 = std::chrono::steady_clock::now();
        auto reply = std::async(std::launch::async, [&] {
            TBstr name(FromUtf8(path)), empty(u"");
            return c.Run([&](auto h) {
                return h->ExportTrackToFile(name.get(), 1, empty.get(), empty.get(), 0, 0, -1, 0,
                                            1, 1);
            });
        });
        bool alive = true;
        while (reply.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
            alive = alive && ProcessAlive(pid);
        std::printf("the export took %.1f s against an idle time of 1 s\n",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        EXPECT_TRUE(alive);
        EXPECT_EQ(reply.get(), S_OK);
        EXPECT_NE(hostapp::test::ReadFile(path).find("</kml>"), std::string::npos);
    }
    // Nothing under way and nobody calling: it goes, and says nothing of it.
    EXPECT_EQ(ExitStatus(pid, 20), 0);
    EXPECT_FALSE(NameHasOwner(bus.Option()));
}

} // namespace
