// trassant-host with several clients and under resource limits: each client
// keeps its own selection and results, the object describes itself to bus
// tools, a file-size limit fails the one export and not the host, a host that
// cannot have a store ends before it takes the name, and a long export runs in
// bounded memory.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <chrono>
#include <cstdio>
#include <future>
#include <map>
#include <thread>

#include "host/linux/TrassantTransport.h"
#include "hostapp/TrassantHost.h"
#include "hostserver/linux/TrassantServer.h"
#include "platform/com/Bstr.h"
#include "platform/com/HResult.h"
#include "platform/rtl/Strings.h"
#include "tests/e2e/BusClient.h"
#include "tests/e2e/HostProcess.h"
#include "tests/hostapp/HostTestSupport.h"

namespace {

using namespace Trassant_tlb;
using namespace e2e;
using hostapp::Position;
using hostapp::test::TempDir;

constexpr hostapp::UtcSeconds kDay = 1270080000; // 01.04.2010 00:00:00 UTC
constexpr char kTestName[] = "org.trassant.Automation.Test.Clients";

// 08:00-08:30 driving, 08:30-09:00 standing, 09:00-09:30 driving.
std::vector<Position> TwoTrips() {
    return hostapp::test::TwoTrips(kDay);
}

HRESULT Start(ITrassantAutomation* h, LONG device, const char16_t* begin, const char16_t* end,
              LONG split) {
    TBstr g(u"a.grp"), b(begin), e(end), gsm(u"GSM");
    return h->StartComputing(g.get(), device, b.get(), e.get(), gsm.get(), split);
}
// Polls as the module does; the trips, or the failure of reading them.
HRESULT WaitTrips(ITrassantAutomation* h, LONG* trips) {
    for (LONG busy = 1; busy;) {
        if (HRESULT hr = h->get_ComputingBusy(&busy); FAILED(hr)) return hr;
        if (busy) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return h->get_TripsNum(trips);
}
HRESULT Export(ITrassantAutomation* h, const std::string& path) {
    TBstr name(FromUtf8(path)), empty(u"");
    return h->ExportTrackToFile(name.get(), 1, empty.get(), empty.get(), 0, 0, -1, 0, 1, 1);
}
LONG Device(ITrassantAutomation* h) {
    LONG d = -1;
    EXPECT_EQ(h->get_CarDevice(&d), S_OK);
    return d;
}

// The host's objects served in this process on the test's private bus, one
// per client as trassant-host serves them.
class InProcessHost {
public:
    explicit InProcessHost(const std::string& store) {
        first_ = hostapp::TTrassantHost::Create(
            [store] { return std::make_unique<hostapp::FleetStore>(store); });
        server_ = std::make_unique<TrassantServer>(
            [this]() -> ITrassantAutomation* {
                ++made_;
                return first_->NewClient();
            },
            kTestName);
        std::promise<HRESULT> started;
        auto result = started.get_future();
        thread_ = std::thread([this, &started] {
            const HRESULT hr = server_->Start();
            started.set_value(hr);
            if (SUCCEEDED(hr)) server_->Run();
        });
        started_ = result.get();
    }
    ~InProcessHost() {
        server_->Stop();
        thread_.join();
        server_.reset();
        first_->Release();
    }
    HRESULT Started() const { return started_; }
    TrassantServer& Server() { return *server_; }
    int Made() const { return made_; }

private:
    hostapp::TTrassantHost* first_;
    std::unique_ptr<TrassantServer> server_;
    std::atomic<int> made_{0};
    HRESULT started_ = E_FAIL;
    std::thread thread_;
};

// Two windows of the module, or a window and a script: neither's selection,
// computation or export is the other's, and a client that leaves the bus
// takes its state with it.
TEST(HostClients, EachClientKeepsItsOwnSelectionAndResultsUntilItLeaves) {
    TempDir dir;
    const std::string store = dir.File("fleet.sqlite");
    const auto track = TwoTrips();
    hostapp::test::MakeSmallStore(store, track);
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    InProcessHost host(store);
    ASSERT_EQ(host.Started(), S_OK);
    BusClient a(kTestName);
    auto b = std::make_unique<BusClient>(kTestName);
    ASSERT_EQ(a.Created(), S_OK);
    ASSERT_EQ(b->Created(), S_OK);

    EXPECT_EQ(a.Run([](auto h) { return h->SetCarIndexByDevice(1234); }), S_OK);
    EXPECT_EQ(b->Run([](auto h) { return h->SetCarIndexByDevice(42); }), S_OK);
    EXPECT_EQ(a.Run(Device), 1234);
    EXPECT_EQ(b->Run(Device), 42);

    LONG trips = -1;
    EXPECT_EQ(a.Run([](auto h) {
        return Start(h, 1234, u"01.04.2010 00:00:00", u"01.04.2010 23:59:59", 1);
    }),
              S_OK);
    EXPECT_EQ(a.Run([&](auto h) { return WaitTrips(h, &trips); }), S_OK);
    EXPECT_EQ(trips, 2);
    // b computed nothing: a's trips are not b's.
    EXPECT_EQ(b->Run([&](auto h) { return h->get_TripsNum(&trips); }), E_UNEXPECTED);
    EXPECT_EQ(b->Run([](auto h) {
        return Start(h, 42, u"01.04.2010 00:00:00", u"01.04.2010 23:59:59", 1);
    }),
              S_OK);
    EXPECT_EQ(b->Run([&](auto h) { return WaitTrips(h, &trips); }), S_OK);
    EXPECT_EQ(trips, 0);
    // ... nor are b's results a's: a exports its own second trip.
    EXPECT_EQ(a.Run([&](auto h) { return h->get_TripsNum(&trips); }), S_OK);
    EXPECT_EQ(trips, 2);
    const std::string path = dir.File("1234_2.plt");
    EXPECT_EQ(a.Run([&](auto h) { return h->set_TripIndex(2), Export(h, path); }), S_OK);
    const auto back = hostapp::test::ReadWithGpsbabel(path, true);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.times.size(), hostapp::SplitTrips(track, true)[1].count);

    EXPECT_EQ(host.Server().Clients(), 2u);
    b.reset(); // b leaves the bus
    for (int i = 0; i < 250 && host.Server().Clients() != 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(host.Server().Clients(), 1u);
    EXPECT_EQ(a.Run(Device), 1234);
    EXPECT_EQ(host.Made(), 2);
}

// busctl introspect, gdbus introspect and bus viewers list every entry of the
// table with its types, and the Notify signal.
TEST(HostClients, TheObjectDescribesEveryEntryToBusTools) {
    TempDir dir;
    const std::string store = dir.File("fleet.sqlite");
    hostapp::test::MakeSmallStore(store, {});
    InProcessHost host(store);
    ASSERT_EQ(host.Started(), S_OK);
    std::string out =
        Shell(std::string("dbus-send --session --print-reply=literal --dest=") + kTestName + " " +
              kTrassantObjectPath + " org.freedesktop.DBus.Introspectable.Introspect");
    const auto start = out.find("<!DOCTYPE");
    ASSERT_NE(start, std::string::npos) << out;
    QXmlStreamReader xml(QByteArray::fromStdString(out.substr(start)));
    std::map<std::string, std::string> in, outArgs; // member -> its signatures
    std::string iface, member;
    int methods = 0, signals = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const auto name = xml.name().toString().toStdString();
        const auto attr = [&](const char* a) {
            return xml.attributes().value(QString::fromLatin1(a)).toString().toStdString();
        };
        if (name == "interface") iface = attr("name");
        if (iface != kTrassantInterface) continue;
        if (name == "method" || name == "signal") {
            member = attr("name");
            (name == "method" ? methods : signals) += 1;
        } else if (name == "arg") {
            (attr("direction") == "in" || attr("direction").empty() ? in : outArgs)[member] +=
                attr("type");
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString() << "\n" << out;
    EXPECT_EQ(methods, 222);
    EXPECT_EQ(signals, 1);
    EXPECT_EQ(outArgs["get_GroupsNum"], "ii");
    EXPECT_EQ(in["get_GroupsNum"], "");
    EXPECT_EQ(outArgs["get_GroupName"], "iaq");
    EXPECT_EQ(outArgs["get_TripDistance"], "id");
    EXPECT_EQ(in["set_GroupIndex"], "i");
    EXPECT_EQ(outArgs["set_GroupIndex"], "i");
    EXPECT_EQ(in["StartComputing"], "aqiaqaqaqi");
    EXPECT_EQ(in["ExportTrackToFile"], "aqiaqaqiiiiii");
    EXPECT_EQ(in["Notify"], "i");
}

// With a file-size limit (ulimit -f), an export that outgrows it fails with
// "file too large", leaves neither a partial file nor the temporary one, keeps
// the older file of that name, and the host serves on.
TEST(HostLimits, AFileSizeLimitFailsTheExportNotTheHost) {
    TempDir dir;
    OwnBus bus;
    ASSERT_FALSE(bus.Address().empty());
    const std::string store = dir.File("fleet.sqlite");
    hostapp::test::MakeSmallStore(store,
                                  hostapp::test::LongTrack(kDay, 20000, 4)); // about 22 hours
    ASSERT_EQ(::mkdir(dir.File("out").c_str(), 0755), 0);
    const std::string older = "the older track\n";
    for (const char* name : {"out/1234.plt", "out/1234.kml"}) {
        FILE* f = std::fopen(dir.File(name).c_str(), "w");
        std::fputs(older.c_str(), f);
        std::fclose(f);
    }
    const pid_t pid = bus.SpawnHost("--db " + store, dir.File("data"), 256 * 1024);
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(WaitForName(bus.Option()));
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
    {
        BusClient c(TrassantBusName());
        ASSERT_EQ(c.Created(), S_OK);
        LONG trips = -1;
        ASSERT_EQ(c.Run([](auto h) {
            return Start(h, 1234, u"01.04.2010 00:00:00", u"02.04.2010 00:00:00", 0);
        }),
                  S_OK);
        ASSERT_EQ(c.Run([&](auto h) { return WaitTrips(h, &trips); }), S_OK);
        ASSERT_EQ(trips, 1);
        for (const char* name : {"out/1234.plt", "out/1234.kml"})
            EXPECT_EQ(c.Run([&](auto h) { return Export(h, dir.File(name)); }),
                      MakeHResult(0x800700DF))
                << name;
        EXPECT_EQ(hostapp::test::TempDirNames(dir.File("out")),
                  (std::vector<std::string>{"1234.kml", "1234.plt"}));
        for (const char* name : {"out/1234.plt", "out/1234.kml"})
            EXPECT_EQ(hostapp::test::ReadFile(dir.File(name)), older);
        // The host lives on: a short track still fits.
        ASSERT_EQ(c.Run([](auto h) {
            return Start(h, 1234, u"01.04.2010 00:00:00", u"01.04.2010 00:10:00", 0);
        }),
                  S_OK);
        ASSERT_EQ(c.Run([&](auto h) { return WaitTrips(h, &trips); }), S_OK);
        EXPECT_EQ(c.Run([&](auto h) { return Export(h, dir.File("out/1234.plt")); }), S_OK);
    }
    ::kill(pid, SIGTERM);
    EXPECT_EQ(ExitStatus(pid), 0);
}

// A host that can have no store - the disk is full at its first start, or the
// demo store is damaged and no new one fits - says why and ends with code 2
// before it takes the name, so a later start can serve. The damaged store is
// kept aside, not deleted.
TEST(HostLimits, AHostThatCanHaveNoStoreEndsBeforeItTakesTheName) {
    struct Case {
        const char* name;
        const char* existing; // the demo store's content, or null for none
    };
    const Case cases[] = {{"full disk at first start", nullptr},
                          {"damaged store, no room for a new one", "not a database at all"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        OwnBus bus;
        ASSERT_FALSE(bus.Address().empty());
        const std::string folder = dir.File("data/trassant-host");
        ASSERT_EQ(std::system(("mkdir -p " + folder).c_str()), 0);
        if (c.existing) {
            FILE* f = std::fopen((folder + "/fleet.sqlite").c_str(), "w");
            std::fputs(c.existing, f);
            std::fclose(f);
        }
        const pid_t pid = bus.SpawnHost("", dir.File("data"), 64 * 1024, dir.File("stderr.txt"));
        ASSERT_NE(pid, 0);
        EXPECT_EQ(ExitStatus(pid), 2);
        EXPECT_FALSE(NameHasOwner(bus.Option()));
        EXPECT_NE(hostapp::test::ReadFile(dir.File("stderr.txt")).find("trassant-host: "),
                  std::string::npos);
        std::vector<std::string> expected;
        for (const std::string& n : hostapp::test::TempDirNames(folder)) {
            if (n.rfind("fleet.sqlite.damaged-", 0) == 0) {
                EXPECT_EQ(hostapp::test::ReadFile(folder + "/" + n), c.existing);
                expected.push_back("damaged");
            } else {
                expected.push_back(n);
            }
        }
        // The demo store's lock stays: removing a lock file others may hold
        // open would let two hosts each have "the" lock.
        const std::vector<std::string> left =
            c.existing ? std::vector<std::string>{"damaged", "fleet.sqlite.lock"}
                       : std::vector<std::string>{"fleet.sqlite.lock"};
        EXPECT_EQ(expected, left);
    }
}

// A million points exported as PLT and as KML: the host streams each file,
// so its peak memory grows by the computation's points, not by the files.
TEST(HostLimits, AMillionPointExportRunsInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitized host's peak memory is mostly the sanitizer's own";
#endif
    TempDir dir;
    OwnBus bus;
    ASSERT_FALSE(bus.Address().empty());
    const std::string store = dir.File("fleet.sqlite");
    hostapp::test::MakeSmallStore(store, hostapp::test::LongTrack(kDay, 1000000, 1));
    const pid_t pid = bus.SpawnHost("--db " + store, dir.File("data"));
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(WaitForName(bus.Option()));
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
    {
        BusClient c(TrassantBusName());
        ASSERT_EQ(c.Created(), S_OK);
        ASSERT_EQ(c.Run([](auto h) { return h->WaitForInitializing(); }), S_OK);
        const long before = PeakMemoryKb(pid);
        LONG trips = -1;
        ASSERT_EQ(c.Run([](auto h) {
            return Start(h, 1234, u"01.04.2010 00:00:00", u"13.04.2010 00:00:00", 0);
        }),
                  S_OK);
        ASSERT_EQ(c.Run([&](auto h) { return WaitTrips(h, &trips); }), S_OK);
        ASSERT_EQ(trips, 1);
        for (const char* name : {"t.plt", "t.kml"}) {
            ASSERT_EQ(c.Run([&](auto h) { return Export(h, dir.File(name)); }), S_OK) << name;
            struct stat st {};
            ASSERT_EQ(::stat(dir.File(name).c_str(), &st), 0);
            EXPECT_GT(st.st_size, 50'000'000) << name; // the whole track is there
            ::unlink(dir.File(name).c_str());
        }
        const long growth = PeakMemoryKb(pid) - before;
        std::printf("host VmHWM growth for a 1,000,000-point computation and export: %.1f MB\n",
                    growth / 1024.0);
        EXPECT_LT(growth, 64 * 1024);
    }
    ::kill(pid, SIGTERM);
    EXPECT_EQ(ExitStatus(pid), 0);
}

} // namespace
