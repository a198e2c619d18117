// trassant-host as a process on a bus of the test's own, at the edges: a
// second host started on another day, a stop in the middle of a large
// export, a host killed in the middle of one, a client that leaves in the
// middle of one, the edges of a period, numbers that do not fit a format,
// file names that are not UTF-16, and the memory two hundred clients leave.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "host/linux/TrassantTransport.h"
#include "hostapp/FleetStore.h"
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
constexpr int kLongPoints = 1500000;             // about 110 MB of KML

HRESULT Start(ITrassantAutomation* h, const char16_t* group, LONG device, const char16_t* begin,
              const char16_t* end, LONG split) {
    TBstr g(group), b(begin), e(end), gsm(u"GSM");
    return h->StartComputing(g.get(), device, b.get(), e.get(), gsm.get(), split);
}
HRESULT Start(ITrassantAutomation* h, const char16_t* begin, const char16_t* end) {
    return Start(h, u"a.grp", 1234, begin, end, 0);
}
// Polls as the module does; the trips, or the failure of reading them.
HRESULT WaitTrips(ITrassantAutomation* h, LONG* trips) {
    for (LONG busy = 1; busy;) {
        if (HRESULT hr = h->get_ComputingBusy(&busy); FAILED(hr)) return hr;
        if (busy) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return h->get_TripsNum(trips);
}
HRESULT ExportName(ITrassantAutomation* h, const std::u16string& path) {
    TBstr name(path), empty(u"");
    return h->ExportTrackToFile(name.get(), 1, empty.get(), empty.get(), 0, 0, -1, 0, 1, 1);
}
HRESULT Export(ITrassantAutomation* h, const std::string& path) {
    return ExportName(h, FromUtf8(path));
}
// Computes the period for device 1234 unsplit; the number of trips, or -1.
LONG Compute(BusClient& c, const char16_t* begin, const char16_t* end) {
    LONG trips = -1;
    if (c.Run([&](auto h) { return Start(h, begin, end); }) != S_OK) return -1;
    if (c.Run([&](auto h) { return WaitTrips(h, &trips); }) != S_OK) return -1;
    return trips;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size())
        ++n;
    return n;
}

void WriteText(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

// trassant-host on a bus of its own, the test's bus for its clients.
class Host {
public:
    explicit Host(const std::string& options, const std::string& data) {
        if (!bus_.Running()) return;
        pid_ = bus_.SpawnHost(options, data);
        if (pid_ && WaitForName(bus_.Option()))
            ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_.Address().c_str(), 1);
        else
            pid_ = 0;
    }
    ~Host() {
        if (pid_) ::kill(pid_, SIGKILL), ExitStatus(pid_, 5);
    }
    bool Serving() const { return pid_ != 0; }
    pid_t Pid() const { return pid_; }
    OwnBus& Bus() { return bus_; }
    // SIGTERM, and the exit status.
    int Stop() {
        ::kill(pid_, SIGTERM);
        const int status = ExitStatus(pid_);
        pid_ = 0;
        return status;
    }
    int Status() {
        const int status = ExitStatus(pid_);
        pid_ = 0;
        return status;
    }

private:
    OwnBus bus_;
    pid_t pid_ = 0;
};

// A client of the bus made with sd-bus alone, so a test can leave the bus
// (close the connection) while a call of it is under way, as a client that is
// killed or gives up does.
class RawClient {
public:
    explicit RawClient(const std::string& address) {
        if (sd_bus_new(&bus_) < 0 || sd_bus_set_address(bus_, address.c_str()) < 0 ||
            sd_bus_set_bus_client(bus_, 1) < 0 || sd_bus_start(bus_) < 0) {
            sd_bus_unref(bus_);
            bus_ = nullptr;
        }
    }
    ~RawClient() { Leave(); }
    bool Connected() const { return bus_ != nullptr; }
    void Leave() {
        if (bus_) sd_bus_flush_close_unref(bus_);
        bus_ = nullptr;
    }
    using Fill = std::function<int(sd_bus_message*)>;
    // The call's HRESULT, and the long a read answers after it.
    HRESULT Call(const char* member, const Fill& fill = {}, std::int32_t* value = nullptr) {
        sd_bus_message* m = New(member, fill);
        if (!m) return E_FAIL;
        sd_bus_message* reply = nullptr;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        const int r = sd_bus_call(bus_, m, 30000000, &error, &reply);
        sd_bus_message_unref(m);
        sd_bus_error_free(&error);
        if (r < 0) return RPC_E_DISCONNECTED;
        std::int32_t hr = E_FAIL;
        sd_bus_message_read_basic(reply, 'i', &hr);
        if (value) sd_bus_message_read_basic(reply, 'i', value);
        sd_bus_message_unref(reply);
        return hr;
    }
    // Sends the call and does not wait for its reply.
    bool Send(const char* member, const Fill& fill) {
        sd_bus_message* m = New(member, fill);
        if (!m) return false;
        const int r = sd_bus_send(bus_, m, nullptr);
        sd_bus_message_unref(m);
        return r >= 0 && sd_bus_flush(bus_) >= 0;
    }

    static int Text(sd_bus_message* m, const std::u16string& text) {
        return sd_bus_message_append_array(m, 'q', text.data(), text.size() * sizeof(char16_t));
    }
    static Fill StartArgs(const char16_t* begin, const char16_t* end) {
        return [=](sd_bus_message* m) {
            int r = Text(m, u"a.grp");
            if (r >= 0) r = sd_bus_message_append(m, "i", 1234);
            if (r >= 0) r = Text(m, begin);
            if (r >= 0) r = Text(m, end);
            if (r >= 0) r = Text(m, u"GSM");
            if (r >= 0) r = sd_bus_message_append(m, "i", 0);
            return r;
        };
    }
    static Fill ExportArgs(const std::string& path) {
        return [=](sd_bus_message* m) {
            int r = Text(m, FromUtf8(path));
            if (r >= 0) r = sd_bus_message_append(m, "i", 1);
            if (r >= 0) r = Text(m, u"");
            if (r >= 0) r = Text(m, u"");
            if (r >= 0) r = sd_bus_message_append(m, "iiiiii", 0, 0, -1, 0, 1, 1);
            return r;
        };
    }
    HRESULT WaitTrips(std::int32_t* trips) {
        for (std::int32_t busy = 1; busy;) {
            if (HRESULT hr = Call("get_ComputingBusy", {}, &busy); FAILED(hr)) return hr;
            if (busy) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return Call("get_TripsNum", {}, trips);
    }

private:
    sd_bus_message* New(const char* member, const Fill& fill) {
        if (!bus_) return nullptr;
        sd_bus_message* m = nullptr;
        if (sd_bus_message_new_method_call(bus_, &m, TrassantBusName().c_str(),
                                           kTrassantObjectPath, kTrassantInterface, member) < 0)
            return nullptr;
        if (fill && fill(m) < 0) {
            sd_bus_message_unref(m);
            return nullptr;
        }
        return m;
    }
    sd_bus* bus_ = nullptr;
};

// One store of a long track, made once: a computation of it takes a moment
// and its KML takes a second or two to write.
class HostEdges : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        hostapp::test::MakeSmallStore(LongStore(), hostapp::test::LongTrack(kDay, kLongPoints, 1));
    }
    static void TearDownTestSuite() { delete dir_; }
    static std::string LongStore() { return dir_->File("long.sqlite"); }
    static TempDir* dir_;
};
TempDir* HostEdges::dir_ = nullptr;

constexpr const char16_t* kLongBegin = u"01.04.2010 00:00:00";
constexpr const char16_t* kLongEnd = u"19.04.2010 00:00:00"; // past the last point

// A second host started on the next day while the first serves -
// on the same bus, where it finds the name taken, or on another - changes no
// file, and the first host answers as before. Once the first has gone, the
// next start makes the demo fleet for its day.
TEST(HostDemoStore, ASecondHostADayLaterLeavesTheServingHostsStoreAsItIs) {
    TempDir dir;
    const std::string data = dir.File("data");
    const std::string folder = data + "/trassant-host";
    const std::string store = folder + "/fleet.sqlite";
    auto first = std::make_unique<Host>("--today 10.12.2026", data);
    ASSERT_TRUE(first->Serving());
    // Device 2001 (cargo.grp) on the first host's today, as a nightly export takes it.
    auto exportDay = [&](const std::string& path) {
        BusClient c(TrassantBusName());
        LONG trips = -1;
        EXPECT_EQ(c.Run([](auto h) {
            return Start(h, u"cargo.grp", 2001, u"10.12.2026 00:00:00", u"11.12.2026 00:00:00", 0);
        }),
                  S_OK);
        EXPECT_EQ(c.Run([&](auto h) { return WaitTrips(h, &trips); }), S_OK);
        EXPECT_EQ(trips, 1);
        EXPECT_EQ(c.Run([&](auto h) { return Export(h, path); }), S_OK);
        return hostapp::test::ReadFile(path);
    };
    const std::string before = exportDay(dir.File("before.plt"));
    ASSERT_GT(Count(before, "\r\n"), 100u);
    struct stat st0 {};
    ASSERT_EQ(::stat(store.c_str(), &st0), 0);
    const std::string content = hostapp::test::ReadFile(store);
    const auto names = hostapp::test::TempDirNames(folder);
    auto unchanged = [&] {
        struct stat st {};
        ASSERT_EQ(::stat(store.c_str(), &st), 0);
        EXPECT_EQ(st.st_ino, st0.st_ino);
        EXPECT_EQ(st.st_mtim.tv_sec, st0.st_mtim.tv_sec);
        EXPECT_EQ(st.st_mtim.tv_nsec, st0.st_mtim.tv_nsec);
        EXPECT_TRUE(hostapp::test::ReadFile(store) == content) << "the store's content changed";
        EXPECT_EQ(hostapp::test::TempDirNames(folder), names);
    };

    // The next day on the same bus: the name is taken, and nothing was touched.
    const pid_t second =
        first->Bus().SpawnHost("--today 11.12.2026", data, 0, dir.File("second.txt"));
    ASSERT_NE(second, 0);
    EXPECT_EQ(ExitStatus(second), 1);
    EXPECT_NE(hostapp::test::ReadFile(dir.File("second.txt")).find("занято"), std::string::npos);
    unchanged();
    EXPECT_TRUE(exportDay(dir.File("after.plt")) == before) << "the first host answers otherwise";

    // The next day on a bus of its own (another login of the same user): it
    // serves the store as it is, made for the day before.
    {
        Host other("--today 11.12.2026", data);
        ASSERT_TRUE(other.Serving());
        EXPECT_TRUE(exportDay(dir.File("other.plt")) == before);
        EXPECT_EQ(other.Stop(), 0);
    }
    unchanged();
    EXPECT_EQ(first->Stop(), 0);
    first.reset();

    // Nobody serves it now: the next day's start makes the fleet for its day.
    Host later("--today 11.12.2026", data);
    ASSERT_TRUE(later.Serving());
    {
        BusClient c(TrassantBusName());
        EXPECT_EQ(c.Run([](auto h) { return h->WaitForInitializing(); }), S_OK);
    }
    EXPECT_EQ(hostapp::FleetStore(store).Meta("demo_day").value_or(""), "2026-12-11");
    EXPECT_EQ(later.Stop(), 0);
}

// SIGTERM in the middle of a large export. One signal: the export
// is written whole and answered S_OK, a call made after the signal is
// answered CO_E_SERVER_STOPPING, and the host ends with 0. Two signals: the
// export is given up, answered E_ABORT, the older file is kept and its
// temporary removed. Either way the reply says what the folder holds.
TEST_F(HostEdges, SigtermInTheMiddleOfALargeExportAnswersItAsTheFolderHasIt) {
    for (int signals : {1, 2}) {
        SCOPED_TRACE(std::to_string(signals) + " signal(s)");
        TempDir dir;
        const std::string out = dir.File("out");
        ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
        const std::string target = out + "/1234.kml";
        WriteText(target, "the older track\n");
        Host host("--db " + LongStore(), dir.File("data"));
        ASSERT_TRUE(host.Serving());
        BusClient c(TrassantBusName()), late(TrassantBusName());
        LONG groups = 0;
        ASSERT_EQ(late.Run([&](auto h) { return h->get_GroupsNum(&groups); }), S_OK);
        ASSERT_EQ(Compute(c, kLongBegin, kLongEnd), 1);

        auto reply = std::async(std::launch::async,
                                [&] { return c.Run([&](auto h) { return Export(h, target); }); });
        ASSERT_TRUE(WaitForTemporary(out, 30));
        ::kill(host.Pid(), SIGTERM);
        // The name goes first: from then on, every call is answered, none served.
        for (int i = 0; i < 500 && NameHasOwner(host.Bus().Option()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(NameHasOwner(host.Bus().Option()));
        EXPECT_EQ(late.Run([&](auto h) { return h->get_GroupsNum(&groups); }),
                  CO_E_SERVER_STOPPING);
        // The second signal after the late call: the host then gives the
        // export up and may be gone before a call made later would arrive.
        if (signals == 2) ::kill(host.Pid(), SIGTERM);

        const HRESULT hr = reply.get();
        EXPECT_EQ(host.Status(), 0);
        EXPECT_TRUE(Temporaries(out).empty());
        EXPECT_EQ(hostapp::test::TempDirNames(out), std::vector<std::string>{"1234.kml"});
        const std::string text = hostapp::test::ReadFile(target);
        if (SUCCEEDED(hr)) {
            EXPECT_EQ(Count(text, "<gx:coord>"), std::size_t(kLongPoints)) << "told S_OK";
            EXPECT_NE(text.find("</kml>"), std::string::npos);
        } else {
            EXPECT_EQ(text, "the older track\n") << "told " << std::hex << hr;
        }
        EXPECT_EQ(hr, signals == 1 ? S_OK : E_ABORT);
    }
}

// A computation under way does not hold a stopping host up: one of an hour
// is cancelled, and the host ends at once.
TEST(HostStop, ACalculationUnderWayIsCancelled) {
    TempDir dir;
    hostapp::test::MakeSmallStore(dir.File("fleet.sqlite"), hostapp::test::TwoTrips(kDay));
    Host host("--db " + dir.File("fleet.sqlite") + " --compute-ms 3600000", dir.File("data"));
    ASSERT_TRUE(host.Serving());
    BusClient c(TrassantBusName());
    ASSERT_EQ(c.Run([](auto h) { return Start(h, kLongBegin, kLongEnd); }), S_OK);
    LONG busy = 0;
    ASSERT_EQ(c.Run([&](auto h) { return h->get_ComputingBusy(&busy); }), S_OK);
    ASSERT_EQ(busy, 1);
    EXPECT_EQ(host.Stop(), 0); // -1: still there after ten seconds
}

// A host killed in the middle of a write leaves its temporary; the
// next export into that folder, by the next host, removes it.
TEST_F(HostEdges, AKilledHostsTemporaryIsRemovedByTheNextExportThere) {
    TempDir dir;
    const std::string out = dir.File("out");
    ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
    {
        Host killed("--db " + LongStore(), dir.File("data"));
        ASSERT_TRUE(killed.Serving());
        BusClient c(TrassantBusName());
        ASSERT_EQ(Compute(c, kLongBegin, kLongEnd), 1);
        auto reply = std::async(std::launch::async, [&] {
            return c.Run([&](auto h) { return Export(h, out + "/1234.kml"); });
        });
        ASSERT_TRUE(WaitForTemporary(out, 30));
        ::kill(killed.Pid(), SIGKILL);
        EXPECT_EQ(killed.Status(), 128 + SIGKILL);
        EXPECT_TRUE(FAILED(reply.get()));
    }
    ASSERT_EQ(Temporaries(out).size(), 1u);
    EXPECT_EQ(hostapp::test::TempDirNames(out).size(), 1u);

    Host next("--db " + LongStore(), dir.File("data"));
    ASSERT_TRUE(next.Serving());
    {
        BusClient c(TrassantBusName());
        ASSERT_EQ(Compute(c, u"01.04.2010 00:00:00", u"01.04.2010 01:00:00"), 1);
        EXPECT_EQ(c.Run([&](auto h) { return Export(h, out + "/short.plt"); }), S_OK);
    }
    EXPECT_EQ(hostapp::test::TempDirNames(out), std::vector<std::string>{"short.plt"});
    EXPECT_EQ(next.Stop(), 0);
}

// A client that leaves the bus in the middle of an export (killed,
// or a command that gave up) never has its older file replaced later, and no
// temporary is left; the host serves the others on.
TEST_F(HostEdges, AClientThatLeavesInTheMiddleOfAnExportKeepsItsOlderFile) {
    TempDir dir;
    const std::string out = dir.File("out");
    ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
    const std::string target = out + "/1234.kml";
    WriteText(target, "the older track\n");
    Host host("--db " + LongStore(), dir.File("data"));
    ASSERT_TRUE(host.Serving());
    RawClient raw(host.Bus().Address());
    ASSERT_TRUE(raw.Connected());
    ASSERT_EQ(raw.Call("StartComputing", RawClient::StartArgs(kLongBegin, kLongEnd)), S_OK);
    std::int32_t trips = -1;
    ASSERT_EQ(raw.WaitTrips(&trips), S_OK);
    ASSERT_EQ(trips, 1);
    ASSERT_TRUE(raw.Send("ExportTrackToFile", RawClient::ExportArgs(target)));
    ASSERT_TRUE(WaitForTemporary(out, 30));
    raw.Leave();

    for (int i = 0; i < 500 && !Temporaries(out).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(Temporaries(out).empty());
    // Long enough for the whole file to have been written and renamed.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(hostapp::test::TempDirNames(out), std::vector<std::string>{"1234.kml"});
    EXPECT_EQ(hostapp::test::ReadFile(target), "the older track\n");

    BusClient other(TrassantBusName());
    LONG groups = 0;
    EXPECT_EQ(other.Run([&](auto h) { return h->get_GroupsNum(&groups); }), S_OK);
    EXPECT_EQ(groups, 3);
    EXPECT_EQ(host.Stop(), 0);
}

// A client that leaves in the middle of a computation has it
// cancelled: nothing keeps a host that leaves when idle.
TEST(HostClientsLeaving, AComputationOfAClientThatLeftIsCancelled) {
    TempDir dir;
    hostapp::test::MakeSmallStore(dir.File("fleet.sqlite"), hostapp::test::TwoTrips(kDay));
    Host host("--db " + dir.File("fleet.sqlite") + " --compute-ms 3600000 --idle-exit 1",
              dir.File("data"));
    ASSERT_TRUE(host.Serving());
    RawClient raw(host.Bus().Address());
    ASSERT_EQ(raw.Call("StartComputing", RawClient::StartArgs(kLongBegin, kLongEnd)), S_OK);
    std::int32_t busy = 0;
    ASSERT_EQ(raw.Call("get_ComputingBusy", {}, &busy), S_OK);
    ASSERT_EQ(busy, 1);
    raw.Leave();
    // Its hour of computing is not waited for: the host leaves when idle.
    EXPECT_EQ(ExitStatus(host.Pid(), 30), 0);
}

// begin <= time < end on the real host: ten minutes of one-second
// data are 600 points, and the next ten minutes share none of them.
TEST(HostPeriods, TenMinutesOfOneSecondDataAre600PointsAndTheNextTenShareNone) {
    TempDir dir;
    hostapp::test::MakeSmallStore(dir.File("fleet.sqlite"),
                                  hostapp::test::LongTrack(kDay, 3600, 1));
    Host host("--db " + dir.File("fleet.sqlite"), dir.File("data"));
    ASSERT_TRUE(host.Serving());
    BusClient c(TrassantBusName());
    std::vector<hostapp::UtcSeconds> all;
    const char16_t* edges[] = {u"01.04.2010 00:00:00", u"01.04.2010 00:10:00",
                               u"01.04.2010 00:20:00"};
    for (int p = 0; p < 2; ++p) {
        for (LONG split : {0, 1}) {
            for (const char* ext : {"plt", "kml"}) {
                SCOPED_TRACE(std::to_string(p) + " " + std::to_string(split) + " " + ext);
                LONG trips = -1;
                ASSERT_EQ(c.Run([&](auto h) {
                    return Start(h, u"a.grp", 1234, edges[p], edges[p + 1], split);
                }),
                          S_OK);
                ASSERT_EQ(c.Run([&](auto h) { return WaitTrips(h, &trips); }), S_OK);
                ASSERT_EQ(trips, 1);
                const std::string path = dir.File(std::to_string(p) + "." + ext);
                ASSERT_EQ(c.Run([&](auto h) { return Export(h, path); }), S_OK);
                const auto back = hostapp::test::ReadWithGpsbabel(path, ext[0] == 'p');
                ASSERT_TRUE(back.ok) << back.error;
                ASSERT_EQ(back.times.size(), 600u);
                EXPECT_NEAR(back.times.front(), kDay + 600 * p, 1);
                EXPECT_NEAR(back.times.back(), kDay + 600 * p + 599, 1);
                // KML's times are exact; gpsbabel reads PLT's to within a second.
                if (split == 0 && ext[0] == 'k')
                    all.insert(all.end(), back.times.begin(), back.times.end());
            }
        }
    }
    // The two nights' files together: every second once.
    ASSERT_EQ(all.size(), 1200u);
    for (std::size_t i = 1; i < all.size(); ++i)
        EXPECT_GT(all[i], all[i - 1]) << i;
    EXPECT_EQ(host.Stop(), 0);
}

// A finite altitude whose feet are not finite is PLT's "no
// altitude" (-777), never inf; KML keeps the metres; both read back whole.
TEST(HostNumbers, AnAltitudeThatOverflowsInFeetIsWrittenAsNoAltitude) {
    TempDir dir;
    auto pts = hostapp::test::Track(kDay + 3600, {{0, 30}, {10, 30}, {20, 30}});
    pts[1].altitude = 6e307;
    hostapp::test::MakeSmallStore(dir.File("fleet.sqlite"), pts);
    Host host("--db " + dir.File("fleet.sqlite"), dir.File("data"));
    ASSERT_TRUE(host.Serving());
    BusClient c(TrassantBusName());
    ASSERT_EQ(Compute(c, u"01.04.2010 00:00:00", u"02.04.2010 00:00:00"), 1);
    for (const char* ext : {"plt", "kml"}) {
        const std::string path = dir.File(std::string("t.") + ext);
        ASSERT_EQ(c.Run([&](auto h) { return Export(h, path); }), S_OK);
        std::string text = hostapp::test::ReadFile(path);
        for (char& ch : text)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(text.find("inf"), std::string::npos) << ext;
        EXPECT_EQ(text.find("nan"), std::string::npos) << ext;
        if (ext[0] == 'p') {
            EXPECT_NE(text.find(",0,-777,"), std::string::npos) << text;
        }
        const auto back = hostapp::test::ReadWithGpsbabel(path, ext[0] == 'p');
        ASSERT_TRUE(back.ok) << back.error;
        EXPECT_EQ(back.times.size(), 3u) << ext;
    }
    EXPECT_EQ(host.Stop(), 0);
}

// A file name that is not valid UTF-16 is refused and nothing is
// written, under that name or any other.
TEST(HostNames, ANameThatIsNotUtf16IsRefusedAndNothingIsWritten) {
    TempDir dir;
    hostapp::test::MakeSmallStore(dir.File("fleet.sqlite"), hostapp::test::TwoTrips(kDay));
    ASSERT_EQ(::mkdir(dir.File("out").c_str(), 0755), 0);
    Host host("--db " + dir.File("fleet.sqlite"), dir.File("data"));
    ASSERT_TRUE(host.Serving());
    BusClient c(TrassantBusName());
    ASSERT_EQ(Compute(c, u"01.04.2010 00:00:00", u"02.04.2010 00:00:00"), 1);
    const std::u16string folder = FromUtf8(dir.File("out")) + u"/";
    for (const std::u16string& name :
         {folder + u"bad" + char16_t(0xD800) + u"x.plt", folder + char16_t(0xDC00) + u".kml"}) {
        EXPECT_EQ(c.Run([&](auto h) { return ExportName(h, name); }), E_INVALIDARG);
        EXPECT_TRUE(hostapp::test::TempDirNames(dir.File("out")).empty());
    }
    // A character beyond the first plane, as a proper pair, is a name like any other.
    const std::u16string pair = folder + u"\U0001F69A.plt";
    EXPECT_EQ(c.Run([&](auto h) { return ExportName(h, pair); }), S_OK);
    EXPECT_EQ(hostapp::test::TempDirNames(dir.File("out")),
              std::vector<std::string>{"\U0001F69A.plt"});
    EXPECT_EQ(host.Stop(), 0);
}

// Two hundred clients, eight at a time, each computing a large
// period and leaving: the host gives the memory back, so its resident size
// ends within 20 MB of what it was before them.
TEST(HostMemory, TwoHundredClientsLeaveTheHostWithin20MbOfItsSizeBefore) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitized host's memory is mostly the sanitizer's own";
#endif
    TempDir dir;
    hostapp::test::MakeSmallStore(dir.File("fleet.sqlite"),
                                  hostapp::test::LongTrack(kDay, 200000, 1));
    Host host("--db " + dir.File("fleet.sqlite"), dir.File("data"));
    ASSERT_TRUE(host.Serving());
    {
        BusClient first(TrassantBusName());
        ASSERT_EQ(first.Run([](auto h) { return h->WaitForInitializing(); }), S_OK);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long before = ResidentMemoryKb(host.Pid());
    ASSERT_GT(before, 0);
    constexpr int kClients = 200, kAtOnce = 8;
    for (int wave = 0; wave < kClients / kAtOnce; ++wave) {
        std::vector<std::future<LONG>> clients;
        for (int i = 0; i < kAtOnce; ++i)
            clients.push_back(std::async(std::launch::async, [] {
                BusClient c(TrassantBusName());
                return Compute(c, u"01.04.2010 00:00:00", u"04.04.2010 00:00:00");
            }));
        for (auto& f : clients)
            ASSERT_EQ(f.get(), 1);
    }
    const long peak = PeakMemoryKb(host.Pid());
    // The last ones leave the bus, and their objects go, on the host's time.
    long after = ResidentMemoryKb(host.Pid());
    for (int i = 0; i < 50 && after - before > 20 * 1024; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        after = ResidentMemoryKb(host.Pid());
    }
    std::printf("host resident: %.1f MB before, %.1f MB at the peak, %.1f MB after %d clients\n",
                before / 1024.0, peak / 1024.0, after / 1024.0, kClients);
    EXPECT_LT(after - before, 20 * 1024);
    EXPECT_EQ(host.Stop(), 0);
}

} // namespace
