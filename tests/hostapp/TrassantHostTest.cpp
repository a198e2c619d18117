// The host's automation object in-process: the reads of the vehicle list, the
// selection calls of the export run, computing on the host thread, and a
// failure HRESULT (never a crash) for every kind of bad input.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include "hostapp/HostStore.h"
#include "hostapp/TimeText.h"
#include "hostapp/TrassantHost.h"
#include "platform/com/Bstr.h"
#include "platform/com/HResult.h"
#include "platform/rtl/Strings.h"
#include "tests/hostapp/HostTestSupport.h"

namespace hostapp {
namespace {

using test::TempDir;

// kDayBegin and kDayEnd are the window's text for the start of kDay and of the next day. They read
// as UTC only because SetUpTestSuite sets TZ to UTC.
constexpr UtcSeconds kDay = 1270080000; // 01.04.2010 00:00:00 UTC
constexpr const char16_t* kDayBegin = u"01.04.2010 00:00:00";
constexpr const char16_t* kDayEnd = u"02.04.2010 00:00:00";

// 08:00-08:30 driving, 08:30-09:00 standing, 09:00-09:30 driving.
std::vector<Position> TwoTrips() {
    return test::TwoTrips(kDay);
}

// The end is announced just after ComputingBusy turns 0, on the host's thread.
int EndsAfterAWhile(const std::atomic<int>& ends, int expected) {
    // Waits up to 500 × 10 ms, about 5 s, for the end callback count to reach expected. It returns
    // the count so the caller can compare it.
    for (int i = 0; i < 500 && ends.load() < expected; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ends.load();
}

// Holds one reference and releases it when the scope ends, so every exit from a test releases the
// host, including one through a failed ASSERT. Copying a HostRef would release the same host
// twice.
struct HostRef {
    TTrassantHost* p;
    ~HostRef() { p->Release(); }
    TTrassantHost* operator->() const { return p; }
};

// Each test gets its own temporary folder, holding fleet.sqlite built from TwoTrips, and a new
// host created over that store.
class HostTest : public ::testing::Test {
protected:
    // setenv alone does not change local time in a running process until tzset is called. With
    // UTC, every time text in these tests is the UTC time of a kDay offset.
    static void SetUpTestSuite() {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    void SetUp() override { test::MakeSmallStore(store_, TwoTrips()); }

    // The factory lambda captures a copy of the path, so the host can open the store whenever it
    // calls the factory, independent of this fixture's members.
    TTrassantHost* NewHost(HostSettings settings = {}) {
        const std::string path = store_;
        return TTrassantHost::Create([path] { return std::make_unique<FleetStore>(path); },
                                     std::move(settings));
    }
    // Calls the getter through a member pointer, so one helper serves every text property. A
    // status other than S_OK is recorded as a failure and the test goes on.
    static std::u16string Text(TTrassantHost* h, HRESULT (TTrassantHost::*read)(BSTR*)) {
        TBstr b;
        EXPECT_EQ((h->*read)(b.out()), S_OK);
        return b.Text();
    }
    // The seed value -12345 shows up in the result if a getter returns without writing its output.
    static LONG Long(TTrassantHost* h, HRESULT (TTrassantHost::*read)(LONG*)) {
        LONG v = -12345;
        EXPECT_EQ((h->*read)(&v), S_OK);
        return v;
    }
    static HRESULT Start(TTrassantHost* h, const char16_t* group, LONG device,
                         const char16_t* begin, const char16_t* end, LONG split) {
        TBstr g(group), b(begin), e(end), gsm(u"GSM");
        return h->StartComputing(g.get(), device, b.get(), e.get(), gsm.get(), split);
    }
    // Polls as the module does, with a bound; false when it never ends.
    static bool WaitIdle(TTrassantHost* h, std::vector<LONG>* percents = nullptr) {
        for (int i = 0; i < 1000; ++i) {
            LONG busy = 0;
            if (h->get_ComputingBusy(&busy) != S_OK) return false;
            if (!busy) return true;
            LONG pc = -1;
            EXPECT_EQ(h->get_ComputingPercents(&pc), S_OK);
            if (percents) percents->push_back(pc);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Only the file name changes between calls, and its extension chooses the format. The
    // remaining arguments stay fixed for every export in this file.
    static HRESULT Export(TTrassantHost* h, const std::string& path) {
        TBstr name(FromUtf8(path)), empty(u"");
        return h->ExportTrackToFile(name.get(), 1, empty.get(), empty.get(), 0, 0, -1, 0, 1, 1);
    }

    // dir_ has to be declared before store_, because store_'s initializer calls dir_.File. Members
    // are initialized in declaration order.
    TempDir dir_;
    std::string store_ = dir_.File("fleet.sqlite");
};

TEST_F(HostTest, VehicleListReadsChangeNoSelection) {
    HostRef h{NewHost()};
    // Waits for initialization before counting groups. Group 2 is empty and group 3 is c.grp, as
    // the checks below show.
    EXPECT_EQ(h->WaitForInitializing(), S_OK);
    EXPECT_EQ(Long(h.p, &TTrassantHost::get_GroupsNum), 3);

    // Group and vehicle indices start at 1; index 0 is rejected in the bad-call table.
    ASSERT_EQ(h->set_GroupIndex(1), S_OK);
    EXPECT_EQ(Text(h.p, &TTrassantHost::get_GroupFileName), u"a.grp");
    EXPECT_EQ(Text(h.p, &TTrassantHost::get_GroupName), u"Автобусы");
    EXPECT_EQ(Long(h.p, &TTrassantHost::get_GroupCarsNum), 2);
    ASSERT_EQ(h->set_CarIndex(2), S_OK);
    EXPECT_EQ(Text(h.p, &TTrassantHost::get_CarModel), u"");
    EXPECT_EQ(Long(h.p, &TTrassantHost::get_CarDevice), 42);
    // The group reads after the vehicle's still answer for the current group,
    // and nothing read moved the selection.
    EXPECT_EQ(Text(h.p, &TTrassantHost::get_GroupAddress), u"г. Москва");
    EXPECT_EQ(Text(h.p, &TTrassantHost::get_GroupContacts), u"+7 495 000-00-00");
    EXPECT_EQ(Long(h.p, &TTrassantHost::get_GroupIndex), 1);
    EXPECT_EQ(Long(h.p, &TTrassantHost::get_CarIndex), 2);

    ASSERT_EQ(h->set_CarIndex(1), S_OK);
    EXPECT_EQ(Text(h.p, &TTrassantHost::get_CarModel), u"ПАЗ-3205");
    EXPECT_EQ(Text(h.p, &TTrassantHost::get_CarNumber), u"А123ВС77");
    EXPECT_EQ(Text(h.p, &TTrassantHost::get_CarAlias), u"Автобус");
    EXPECT_EQ(Text(h.p, &TTrassantHost::get_CarTelNum), u"+79160000001");
    EXPECT_EQ(Text(h.p, &TTrassantHost::get_CarRoute), u"Маршрут 12");
    EXPECT_EQ(Text(h.p, &TTrassantHost::get_CarDrivers), u"Петров П. П.");
    EXPECT_EQ(Text(h.p, &TTrassantHost::get_CarCheckPointsFile), u"r12.chp");
    DOUBLE speed = -1, lat = 0;
    EXPECT_EQ(h->get_CarSpeed(&speed), S_OK); // the last recorded point is a moving one
    EXPECT_DOUBLE_EQ(speed, 50);
    EXPECT_EQ(h->get_CarLatitude(&lat), S_OK);
    EXPECT_GT(lat, 55.75);
    // The last point's time, 09:30:30, is shown as UTC text because of the suite's TZ setting.
    EXPECT_EQ(Text(h.p, &TTrassantHost::get_CarLastTime), u"01.04.2010 09:30:30");

    // The empty group: a header with nothing under it, and no vehicle to read.
    ASSERT_EQ(h->set_GroupIndex(2), S_OK);
    EXPECT_EQ(Long(h.p, &TTrassantHost::get_GroupCarsNum), 0);
    TBstr model;
    // With no vehicle in the group, vehicle reads fail with E_UNEXPECTED rather than returning
    // empty text.
    EXPECT_EQ(h->get_CarModel(model.out()), E_UNEXPECTED);
}

TEST_F(HostTest, ExportRunSelectsByFileNameAndDevice) {
    HostRef h{NewHost()};
    TBstr c(u"c.grp");
    // Selecting group c.grp by its file name also leaves a vehicle selected, whose device reads
    // 777.
    ASSERT_EQ(h->SetGroupIndexByFileName(c.get()), S_OK);
    EXPECT_EQ(Long(h.p, &TTrassantHost::get_GroupIndex), 3);
    EXPECT_EQ(Long(h.p, &TTrassantHost::get_CarDevice), 777);
    // A device of another group brings its group with it.
    ASSERT_EQ(h->SetCarIndexByDevice(42), S_OK);
    // The Current* reads must follow the move to a.grp that selecting device 42 caused.
    EXPECT_EQ(Text(h.p, &TTrassantHost::get_CurrentGroupFileName), u"a.grp");
    EXPECT_EQ(Long(h.p, &TTrassantHost::get_CurrentCarDevice), 42);
    EXPECT_EQ(Long(h.p, &TTrassantHost::get_CarIndex), 2);
}

TEST_F(HostTest, ComputingRunsOnAHostThreadAndEnds) {
    std::atomic<int> ends{0};
    HostRef h{NewHost({600, {}})};
    h->SetOnEndComputing([&] { ++ends; });
    ASSERT_EQ(Start(h.p, u"a.grp", 1234, u"01.04.2010 00:00:00", u"01.04.2010 23:59:59", 1), S_OK);
    // Busy from the moment StartComputing returns.
    EXPECT_EQ(Long(h.p, &TTrassantHost::get_ComputingBusy), 1);
    LONG trips = 0;
    // Trip results cannot be read while busy; the host answers E_PENDING_HR instead of a count.
    EXPECT_EQ(h->get_TripsNum(&trips), E_PENDING_HR);
    std::vector<LONG> percents;
    ASSERT_TRUE(WaitIdle(h.p, &percents));
    ASSERT_FALSE(percents.empty());
    // Every polled percent value lies in 0..100 and never goes down between polls.
    for (std::size_t i = 0; i < percents.size(); ++i) {
        EXPECT_GE(percents[i], 0);
        EXPECT_LE(percents[i], 100);
        if (i) {
            EXPECT_GE(percents[i], percents[i - 1]);
        }
    }
    EXPECT_EQ(Long(h.p, &TTrassantHost::get_ComputingPercents), 100);
    // Reading the trip count three times gives 2 each time, so reading does not use up the result.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Long(h.p, &TTrassantHost::get_TripsNum), 2);
    EXPECT_EQ(EndsAfterAWhile(ends, 1), 1);

    ASSERT_EQ(h->set_TripIndex(2), S_OK);
    EXPECT_EQ(Long(h.p, &TTrassantHost::get_CurrentTripIndex), 2);
    // The expected texts are what the host reports for TwoTrips' second trip.
    EXPECT_EQ(Text(h.p, &TTrassantHost::get_TripStartRealTime), u"01.04.2010 08:59:30");
    EXPECT_EQ(Text(h.p, &TTrassantHost::get_TripEndRealTime), u"01.04.2010 09:30:30");
    EXPECT_EQ(Text(h.p, &TTrassantHost::get_TripMoveCont), u"00:31:00");
    EXPECT_EQ(Text(h.p, &TTrassantHost::get_TripParkCont), u"00:00:00");
    DOUBLE maxSpeed = 0, distance = 0;
    EXPECT_EQ(h->get_TripMaxSpeed(&maxSpeed), S_OK);
    EXPECT_DOUBLE_EQ(maxSpeed, 50);
    EXPECT_EQ(h->get_TripDistance(&distance), S_OK);
    EXPECT_NEAR(distance, 61 * 0.1112, 0.05);

    // Unsplit: one trip for a period with points, none for one without.
    ASSERT_EQ(Start(h.p, u"a.grp", 1234, u"01.04.2010 00:00:00", u"01.04.2010 23:59:59", 0), S_OK);
    ASSERT_TRUE(WaitIdle(h.p));
    EXPECT_EQ(Long(h.p, &TTrassantHost::get_TripsNum), 1);
    ASSERT_EQ(Start(h.p, u"a.grp", 1234, u"02.04.2010 00:00:00", u"02.04.2010 23:59:59", 0), S_OK);
    ASSERT_TRUE(WaitIdle(h.p));
    EXPECT_EQ(Long(h.p, &TTrassantHost::get_TripsNum), 0);
    EXPECT_EQ(EndsAfterAWhile(ends, 3), 3);
}

// A run cancelled while the host computed leaves it busy; the next vehicle's
// StartComputing must take over at once, not wait, nor read the old results.
TEST_F(HostTest, NewComputationReplacesARunningOne) {
    std::atomic<int> ends{0};
    HostRef h{NewHost({1000, {}})};
    h->SetOnEndComputing([&] { ++ends; });
    // The second Start, for device 42, comes while the first is still running. It must be accepted
    // at once, and only one end is announced.
    ASSERT_EQ(Start(h.p, u"a.grp", 1234, u"01.04.2010 00:00:00", u"01.04.2010 23:59:59", 1), S_OK);
    ASSERT_EQ(Start(h.p, u"a.grp", 42, u"01.04.2010 00:00:00", u"01.04.2010 23:59:59", 1), S_OK);
    ASSERT_TRUE(WaitIdle(h.p));
    EXPECT_EQ(Long(h.p, &TTrassantHost::get_TripsNum), 0); // device 42 has no data
    EXPECT_EQ(EndsAfterAWhile(ends, 1), 1);
}

// The module does not look at StartComputing's status: a rejected start must
// not leave the previous vehicle's trips to be exported under the next name.
TEST_F(HostTest, RejectedStartClearsThePreviousResults) {
    HostRef h{NewHost()};
    ASSERT_EQ(Start(h.p, u"a.grp", 1234, u"01.04.2010 00:00:00", u"01.04.2010 23:59:59", 1), S_OK);
    ASSERT_TRUE(WaitIdle(h.p));
    ASSERT_EQ(Long(h.p, &TTrassantHost::get_TripsNum), 2);
    // The begin text "01.04.2010" has no time part, so the start is refused. The trips from the
    // previous run must be dropped anyway.
    EXPECT_EQ(Start(h.p, u"a.grp", 1234, u"01.04.2010", u"01.04.2010 23:59:59", 1), E_INVALIDARG);
    EXPECT_EQ(Long(h.p, &TTrassantHost::get_ComputingBusy), 0);
    // Not "a period without trips": nothing was computed.
    LONG trips = -1;
    EXPECT_EQ(h->get_TripsNum(&trips), E_UNEXPECTED);
    // Export also fails without results, and the folder must hold only the store afterwards.
    EXPECT_EQ(Export(h.p, dir_.File("x.plt")), E_UNEXPECTED);
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"fleet.sqlite"});
    // Until a computation succeeds.
    ASSERT_EQ(Start(h.p, u"a.grp", 1234, u"02.04.2010 00:00:00", u"02.04.2010 23:59:59", 1), S_OK);
    ASSERT_TRUE(WaitIdle(h.p));
    EXPECT_EQ(Long(h.p, &TTrassantHost::get_TripsNum), 0);
}

// A store that cannot be read when the computation runs: the computation
// still ends, and TripsNum fails rather than reporting an empty period.
TEST_F(HostTest, AStoreReadFailureIsNotAnEmptyPeriod) {
    HostRef h{NewHost()};
    // The table is dropped only after initialization has read the lists, so only the computation
    // meets the broken store.
    ASSERT_EQ(h->WaitForInitializing(), S_OK);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(store_.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE positions", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    ASSERT_EQ(Start(h.p, u"a.grp", 1234, u"01.04.2010 00:00:00", u"01.04.2010 23:59:59", 1), S_OK);
    ASSERT_TRUE(WaitIdle(h.p));
    LONG trips = -1;
    // E_FAIL here distinguishes a store read failure from the E_UNEXPECTED of never having
    // computed.
    EXPECT_EQ(h->get_TripsNum(&trips), E_FAIL);
    EXPECT_EQ(Export(h.p, dir_.File("x.kml")), E_UNEXPECTED);
}

// A position belongs to the period when begin <= time < end: a period of ten
// minutes of one-second data has 600 points, and the next ten minutes begin
// with the next point, in the computation, its trips and the files alike.
TEST_F(HostTest, APeriodIsHalfOpen) {
    const std::string seconds = dir_.File("seconds.sqlite");
    // An hour of one-second points starting at kDay.
    test::MakeSmallStore(seconds, test::LongTrack(kDay, 3600, 1));
    HostRef h{TTrassantHost::Create([seconds] { return std::make_unique<FleetStore>(seconds); })};
    struct Period {
        const char16_t *begin, *end;
        UtcSeconds first, last;
    };
    // Ten-minute periods: the first covers kDay to kDay+599, the second kDay+600 to kDay+1199.
    // Each holds 600 points and neither shares a point with the other.
    const Period periods[] = {
        {u"01.04.2010 00:00:00", u"01.04.2010 00:10:00", kDay, kDay + 599},
        {u"01.04.2010 00:10:00", u"01.04.2010 00:20:00", kDay + 600, kDay + 1199},
    };
    for (LONG split : {0, 1}) {
        for (const Period& p : periods) {
            SCOPED_TRACE(ToUtf8(p.begin) + " split " + std::to_string(split));
            ASSERT_EQ(Start(h.p, u"a.grp", 1234, p.begin, p.end, split), S_OK);
            ASSERT_TRUE(WaitIdle(h.p));
            ASSERT_EQ(Long(h.p, &TTrassantHost::get_TripsNum), 1);
            EXPECT_EQ(ToUtf8(Text(h.p, &TTrassantHost::get_TripStartRealTime)),
                      FormatLocalText(p.first));
            EXPECT_EQ(ToUtf8(Text(h.p, &TTrassantHost::get_TripEndRealTime)),
                      FormatLocalText(p.last));
            // Both formats are written to the same file name, so every export replaces the
            // previous one. ext[0] == 'p' chooses the PLT reader.
            for (const char* ext : {"plt", "kml"}) {
                const std::string path = dir_.File(std::string("period.") + ext);
                ASSERT_EQ(Export(h.p, path), S_OK);
                const auto back = test::ReadWithGpsbabel(path, ext[0] == 'p');
                ASSERT_TRUE(back.ok) << back.error;
                ASSERT_EQ(back.times.size(), 600u) << ext;
                EXPECT_NEAR(back.times.front(), p.first, 1) << ext;
                EXPECT_NEAR(back.times.back(), p.last, 1) << ext;
            }
        }
    }
    // A period that ends where it begins holds nothing.
    ASSERT_EQ(Start(h.p, u"a.grp", 1234, u"01.04.2010 00:10:00", u"01.04.2010 00:10:00", 0), S_OK);
    ASSERT_TRUE(WaitIdle(h.p));
    EXPECT_EQ(Long(h.p, &TTrassantHost::get_TripsNum), 0);
}

// The server stops a client's work from outside its calls: the client left
// the bus, or the host stops. A computation ends without results; a file is
// not written; other clients go on.
TEST_F(HostTest, AClientsWorkStopsWhenTheServerSaysSo) {
    HostSettings slow;
    slow.computeMs = 3600000; // only a cancel ends it
    HostRef first{NewHost(slow)};
    // h and other are clients of the host first. Stopping h's work must leave other free to start.
    HostRef h{first->NewClient()};
    HostRef other{first->NewClient()};
    ASSERT_EQ(Start(h.p, u"a.grp", 1234, kDayBegin, kDayEnd, 1), S_OK);
    EXPECT_EQ(Long(h.p, &TTrassantHost::get_ComputingBusy), 1);
    EXPECT_TRUE(first->Working());
    // Stop affects only h. CancelComputing ends the hour-long run.
    h->Stop()->CancelComputing();
    ASSERT_TRUE(WaitIdle(h.p));
    LONG trips = -1;
    EXPECT_EQ(h->get_TripsNum(&trips), E_UNEXPECTED);
    // A stopped client stays stopped: any later Start is answered with E_ABORT.
    EXPECT_EQ(Start(h.p, u"a.grp", 1234, kDayBegin, kDayEnd, 1), E_ABORT);
    // Waits up to 200 × 10 ms, about 2 s, for the host to stop working after the cancel.
    for (int i = 0; i < 200 && first->Working(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(first->Working());

    // Computed, then told to give up its writes: no file.
    HostRef quick{NewHost()};
    ASSERT_EQ(Start(quick.p, u"a.grp", 1234, kDayBegin, kDayEnd, 1), S_OK);
    ASSERT_TRUE(WaitIdle(quick.p));
    // Told to abandon writes after computing, the export returns E_ABORT and leaves neither a file
    // nor a temporary.
    quick->Stop()->AbandonWrites();
    EXPECT_EQ(Export(quick.p, dir_.File("given-up.plt")), E_ABORT);
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"fleet.sqlite"});
    // The other client of the slow host was not told anything.
    ASSERT_EQ(Start(other.p, u"a.grp", 1234, kDayBegin, kDayEnd, 1), S_OK);
    EXPECT_EQ(Long(other.p, &TTrassantHost::get_ComputingBusy), 1);
}

// name becomes the gtest test name through the instantiation's name lambda, so each name must be
// unique and use only letters, digits and underscores. call gets the host and the temporary
// folder's path.
struct BadCall {
    const char* name;
    std::function<HRESULT(TTrassantHost*, const std::string& dir)> call;
    HRESULT expected;
};

// These free copies of Start and Export exist because the namespace-scope table cannot call the
// fixture's protected members.
HRESULT StartWith(TTrassantHost* h, const char16_t* group, LONG device, const char16_t* begin,
                  const char16_t* end, LONG split) {
    TBstr g(group), b(begin), e(end), gsm(u"GSM");
    return h->StartComputing(g.get(), device, b.get(), e.get(), gsm.get(), split);
}
HRESULT ExportTo(TTrassantHost* h, const std::string& path) {
    TBstr name(FromUtf8(path)), empty(u"");
    return h->ExportTrackToFile(name.get(), 1, empty.get(), empty.get(), 0, 0, -1, 0, 1, 1);
}
// After a good computation of two trips, so only the argument is wrong.
HRESULT AfterCompute(TTrassantHost* h) {
    // Its status is returned, but the table entries drop it with the comma operator and return the
    // status of the call under test.
    const HRESULT hr =
        StartWith(h, u"a.grp", 1234, u"01.04.2010 00:00:00", u"01.04.2010 23:59:59", 1);
    if (hr != S_OK) ADD_FAILURE() << "StartComputing: " << std::hex << hr;
    // This wait has no bound. It ends when busy reads 0 or when get_ComputingBusy fails.
    for (LONG busy = 1; busy && h->get_ComputingBusy(&busy) == S_OK;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    LONG trips = 0;
    if (h->get_TripsNum(&trips) != S_OK || trips != 2)
        ADD_FAILURE() << "the fixture's computation gave " << trips << " trips, not 2";
    return hr;
}

// kB and kE cover the same day as kDayBegin but end at 23:59:59. Here they are used as valid
// dates, so the other argument is the only bad one.
constexpr const char16_t* kB = u"01.04.2010 00:00:00";
constexpr const char16_t* kE = u"01.04.2010 23:59:59";

// Before each call the fixture selects group 1, vehicle 1. Group 1 has two vehicles, so CarIndex 3
// is past the end. Device 777 belongs to c.grp, not a.grp.
const BadCall kBadCalls[] = {
    {"GroupIndexZero", [](auto h, auto&) { return h->set_GroupIndex(0); }, E_INVALIDARG},
    {"GroupIndexPastEnd", [](auto h, auto&) { return h->set_GroupIndex(4); }, E_INVALIDARG},
    {"GroupIndexNegative", [](auto h, auto&) { return h->set_GroupIndex(-1); }, E_INVALIDARG},
    {"CarIndexZero", [](auto h, auto&) { return h->set_CarIndex(0); }, E_INVALIDARG},
    {"CarIndexPastEnd", [](auto h, auto&) { return h->set_CarIndex(3); }, E_INVALIDARG},
    {"UnknownGroupFileName",
     [](auto h, auto&) { return h->SetGroupIndexByFileName(TBstr(u"nope.grp").get()); },
     E_INVALIDARG},
    {"EmptyGroupFileName",
     [](auto h, auto&) { return h->SetGroupIndexByFileName(TBstr(u"").get()); }, E_INVALIDARG},
    {"NullGroupFileName", [](auto h, auto&) { return h->SetGroupIndexByFileName(nullptr); },
     E_INVALIDARG},
    {"UnknownDevice", [](auto h, auto&) { return h->SetCarIndexByDevice(99999); }, E_INVALIDARG},
    {"StartUnknownGroup", [](auto h, auto&) { return StartWith(h, u"x.grp", 1234, kB, kE, 1); },
     E_INVALIDARG},
    {"StartDeviceOfAnotherGroup",
     [](auto h, auto&) { return StartWith(h, u"a.grp", 777, kB, kE, 1); }, E_INVALIDARG},
    {"StartUnknownDevice", [](auto h, auto&) { return StartWith(h, u"a.grp", 5, kB, kE, 1); },
     E_INVALIDARG},
    {"StartIsoDate",
     [](auto h, auto&) { return StartWith(h, u"a.grp", 1234, u"2010-04-01 00:00:00", kE, 1); },
     E_INVALIDARG},
    {"StartNoSuchDay",
     [](auto h, auto&) { return StartWith(h, u"a.grp", 1234, u"31.02.2010 00:00:00", kE, 1); },
     E_INVALIDARG},
    {"StartHour24",
     [](auto h, auto&) { return StartWith(h, u"a.grp", 1234, kB, u"01.04.2010 24:00:00", 1); },
     E_INVALIDARG},
    {"StartNoSeconds",
     [](auto h, auto&) { return StartWith(h, u"a.grp", 1234, kB, u"01.04.2010 23:59", 1); },
     E_INVALIDARG},
    {"StartEmptyDate", [](auto h, auto&) { return StartWith(h, u"a.grp", 1234, u"", kE, 1); },
     E_INVALIDARG},
    {"StartNullDate",
     [](auto h, auto&) {
         // Passes a null begin and a null GSM string. Refusing the null begin is enough for
         // E_INVALIDARG.
         TBstr g(u"a.grp"), e(kE);
         return h->StartComputing(g.get(), 1234, nullptr, e.get(), nullptr, 1);
     },
     E_INVALIDARG},
    {"StartEndBeforeBegin", [](auto h, auto&) { return StartWith(h, u"a.grp", 1234, kE, kB, 1); },
     E_INVALIDARG},
    {"StartSplitFlagTwo", [](auto h, auto&) { return StartWith(h, u"a.grp", 1234, kB, kE, 2); },
     E_INVALIDARG},
    {"TripIndexBeforeComputing", [](auto h, auto&) { return h->set_TripIndex(1); }, E_INVALIDARG},
    {"TripIndexZero", [](auto h, auto&) { return AfterCompute(h), h->set_TripIndex(0); },
     E_INVALIDARG},
    {"TripIndexPastEnd", [](auto h, auto&) { return AfterCompute(h), h->set_TripIndex(3); },
     E_INVALIDARG},
    {"ExportBeforeComputing", [](auto h, auto& d) { return ExportTo(h, d + "/t.plt"); },
     E_UNEXPECTED},
    {"ExportUnknownExtension",
     [](auto h, auto& d) { return AfterCompute(h), ExportTo(h, d + "/t.gpx"); }, E_INVALIDARG},
    {"ExportRelativePath",
     [](auto h, auto&) {
         // A relative path must be refused rather than written into the working folder. A stray
         // file is deleted so it cannot affect later runs.
         AfterCompute(h);
         const HRESULT hr = ExportTo(h, "trassant-relative-export.plt");
         if (::access("trassant-relative-export.plt", F_OK) == 0) {
             ADD_FAILURE() << "written into the working folder";
             ::unlink("trassant-relative-export.plt");
         }
         return hr;
     },
     E_INVALIDARG},
    {"ExportBareExtension",
     [](auto h, auto& d) { return AfterCompute(h), ExportTo(h, d + "/.plt"); }, E_INVALIDARG},
    {"TripsNumAfterRejectedStart",
     [](auto h, auto&) {
         AfterCompute(h);
         // After a good computation, this start is refused because its end has no seconds. The
         // trip count must then read E_UNEXPECTED.
         StartWith(h, u"a.grp", 1234, kB, u"01.04.2010 23:59", 1);
         LONG n = -1;
         return h->get_TripsNum(&n);
     },
     E_UNEXPECTED},
    {"TripsNumBeforeComputing",
     [](auto h, auto&) {
         LONG n = -1;
         return h->get_TripsNum(&n);
     },
     E_UNEXPECTED},
    {"ExportNoExtension", [](auto h, auto& d) { return AfterCompute(h), ExportTo(h, d + "/t"); },
     E_INVALIDARG},
    // Not UTF-16: no file name says it faithfully, and another name would be
    // a file the caller never asked for.
    {"ExportLoneHighSurrogate",
     [](auto h, auto& d) {
         AfterCompute(h);
         // 0xD800 is a high surrogate followed by 'x', with no low surrogate after it.
         TBstr name(FromUtf8(d) + u"/bad" + char16_t(0xD800) + u"x.plt"), empty(u"");
         return h->ExportTrackToFile(name.get(), 1, empty.get(), empty.get(), 0, 0, -1, 0, 1, 1);
     },
     E_INVALIDARG},
    {"ExportLoneLowSurrogate",
     [](auto h, auto& d) {
         AfterCompute(h);
         TBstr name(FromUtf8(d) + u"/bad" + char16_t(0xDC00) + u".kml"), empty(u"");
         return h->ExportTrackToFile(name.get(), 1, empty.get(), empty.get(), 0, 0, -1, 0, 1, 1);
     },
     E_INVALIDARG},
    {"ExportSurrogatesSwapped",
     [](auto h, auto& d) {
         AfterCompute(h);
         // A low surrogate placed before a high one forms no pair, so the name is not valid
         // UTF-16.
         TBstr name(FromUtf8(d) + u"/" + char16_t(0xDE00) + char16_t(0xD83D) + u".plt"),
             empty(u"");
         return h->ExportTrackToFile(name.get(), 1, empty.get(), empty.get(), 0, 0, -1, 0, 1, 1);
     },
     E_INVALIDARG},
    {"ExportEmptyName", [](auto h, auto&) { return AfterCompute(h), ExportTo(h, ""); },
     E_INVALIDARG},
    {"ExportNullName",
     [](auto h, auto&) {
         AfterCompute(h);
         return h->ExportTrackToFile(nullptr, 1, nullptr, nullptr, 0, 0, -1, 0, 1, 1);
     },
     E_INVALIDARG},
    {"NullLongOut", [](auto h, auto&) { return h->get_GroupsNum(nullptr); }, E_POINTER},
    {"NullTextOut", [](auto h, auto&) { return h->get_GroupName(nullptr); }, E_POINTER},
    {"NullBusyOut", [](auto h, auto&) { return h->get_ComputingBusy(nullptr); }, E_POINTER},
    {"NullTripsOut", [](auto h, auto&) { return h->get_TripsNum(nullptr); }, E_POINTER},
    {"NullDoubleOut", [](auto h, auto&) { return h->get_CarLatitude(nullptr); }, E_POINTER},
    {"NullTripTextOut", [](auto h, auto&) { return h->get_TripMoveCont(nullptr); }, E_POINTER},
    {"NullInterfaceOut",
     [](auto h, auto&) {
         // A null output pointer is refused even for the host's own interface.
         return h->QueryInterface(Trassant_tlb::IID_ITrassantAutomation, nullptr);
     },
     E_POINTER},
    {"OtherInterface",
     [](auto h, auto&) {
         // p starts non-null, pointing at itself. Asking for the events interface must fail with
         // E_NOINTERFACE.
         void* p = &p;
         return h->QueryInterface(Trassant_tlb::DIID_ITrassantAutomationEvents, &p);
     },
     E_NOINTERFACE},
    {"EntryNotServed",
     [](auto h, auto&) {
         LONG n;
         // n is left unset, because the host answers E_NOTIMPL for this entry.
         return h->get_CheckPointsNum(&n);
     },
     E_NOTIMPL},
};

class HostBadInput : public HostTest, public ::testing::WithParamInterface<BadCall> {};

TEST_P(HostBadInput, FailsWithoutHarm) {
    HostRef h{NewHost()};
    // The selection is set first so the checks below can show that the bad call did not change it.
    ASSERT_EQ(h->set_GroupIndex(1), S_OK);
    ASSERT_EQ(h->set_CarIndex(1), S_OK);
    // The temporary folder's path is passed in, so any file a bad call wrongly created would
    // appear in dir_.Names().
    EXPECT_EQ(GetParam().call(h.p, dir_.Path()), GetParam().expected);
    // The selection stayed, and no file was left behind.
    EXPECT_EQ(Long(h.p, &TTrassantHost::get_GroupIndex), 1);
    EXPECT_EQ(Long(h.p, &TTrassantHost::get_CarIndex), 1);
    // Only the store remains: no export and no temporary file was left by the failing call.
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"fleet.sqlite"});
}

INSTANTIATE_TEST_SUITE_P(Table, HostBadInput, ::testing::ValuesIn(kBadCalls),
                         [](const auto& tp) { return std::string(tp.param.name); });

} // namespace
} // namespace hostapp
