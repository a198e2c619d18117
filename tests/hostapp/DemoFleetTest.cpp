// The demo fleet: the same on every machine for the same day, the shape a new
// user expects, and tracks for every period preset.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <sqlite3.h>
#include <thread>

#include "hostapp/DemoFleet.h"
#include "hostapp/HostStore.h"
#include "hostapp/TimeText.h"
#include "hostapp/TrassantHost.h"
#include "platform/com/Bstr.h"
#include "platform/com/HResult.h"
#include "platform/rtl/Strings.h"
#include "tests/hostapp/HostTestSupport.h"

namespace hostapp {
namespace {

constexpr CivilDay kToday = test::kDemoDay;
constexpr std::uint64_t kDigest = test::kDemoDigest;

using test::ScopedZone;

class DemoFleet : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        path_ = dir_->File("demo.sqlite");
        ScopedZone utc("UTC0");
        const auto t0 = std::chrono::steady_clock::now();
        MakeDemoFleet(path_, kToday);
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("demo fleet made in %.2f s\n", s);
    }
    static void TearDownTestSuite() { delete dir_; }
    static test::TempDir* dir_;
    static std::string path_;
};
test::TempDir* DemoFleet::dir_ = nullptr;
std::string DemoFleet::path_;

TEST_F(DemoFleet, IsTheSameOnEveryMachine) {
    FleetStore store(path_);
    const std::uint64_t digest = store.ContentDigest();
    EXPECT_EQ(digest, kDigest) << std::hex << "digest 0x" << digest;
    // Made again under another name: the same, and no temporary left behind.
    test::TempDir other;
    {
        ScopedZone utc("UTC0");
        MakeDemoFleet(other.File("again.sqlite"), kToday);
    }
    EXPECT_EQ(FleetStore(other.File("again.sqlite")).ContentDigest(), digest);
    // Twelve hours east of UTC, every day is the same on the wall clock: the
    // positions are those made under UTC, twelve hours earlier.
    {
        ScopedZone east("NZST-12");
        MakeDemoFleet(other.File("east.sqlite"), kToday);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(other.File("east.sqlite").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(
        sqlite3_exec(db, "UPDATE positions SET time = time + 43200", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    EXPECT_EQ(FleetStore(other.File("east.sqlite")).ContentDigest(), digest);
    EXPECT_EQ(other.Names(), (std::vector<std::string>{"again.sqlite", "east.sqlite"}));
}

TEST_F(DemoFleet, HasGroupsVehiclesAndTheOddOnes) {
    FleetStore store(path_);
    ASSERT_GE(store.Groups().size(), 3u);
    int emptyGroups = 0, emptyModels = 0, emptyNumbers = 0;
    for (std::size_t g = 0; g < store.Groups().size(); ++g)
        emptyGroups += store.GroupVehicles(g).empty();
    for (const Vehicle& v : store.Vehicles()) {
        emptyModels += v.model.empty();
        emptyNumbers += v.number.empty();
    }
    EXPECT_EQ(emptyGroups, 1);
    EXPECT_GE(store.Vehicles().size(), 10u);
    EXPECT_EQ(emptyModels, 1);
    EXPECT_EQ(emptyNumbers, 1);
    EXPECT_EQ(store.Meta("demo_day").value_or(""), "2026-12-11");
}

// The module's presets for T = Friday 11.12.2026, as begin and end days, and
// the next day, as a host left running over midnight sees it.
struct Preset {
    const char* name;
    const char16_t *begin, *end;
};
const Preset kPresets[] = {
    {"Today", u"11.12.2026 00:00:00", u"12.12.2026 00:00:00"},
    {"ThisWeek", u"07.12.2026 00:00:00", u"12.12.2026 00:00:00"},
    {"ThisMonth", u"01.12.2026 00:00:00", u"12.12.2026 00:00:00"},
    {"Yesterday", u"10.12.2026 00:00:00", u"11.12.2026 00:00:00"},
    {"PreviousWeek", u"30.11.2026 00:00:00", u"07.12.2026 00:00:00"},
    {"PreviousMonth", u"01.11.2026 00:00:00", u"01.12.2026 00:00:00"},
    {"SixWeeksBack", u"30.10.2026 00:00:00", u"31.10.2026 00:00:00"},
    {"TheNextDay", u"12.12.2026 00:00:00", u"13.12.2026 00:00:00"},
};

// Every preset finds tracks for every vehicle wherever the dispatcher is: the
// days are the dispatcher's own, not UTC's. The zones are POSIX rules, so no
// zone database is needed; the summer-time one changes in the fleet's weeks.
class DemoFleetZones : public ::testing::TestWithParam<const char*> {};

std::string ZoneName(const ::testing::TestParamInfo<const char*>& zone) {
    std::string name;
    for (const char* c = zone.param; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

TEST_P(DemoFleetZones, EveryPresetFindsTracksForEveryVehicle) {
    ScopedZone zone(GetParam());
    test::TempDir dir;
    const std::string path = dir.File("demo.sqlite");
    MakeDemoFleet(path, kToday);
    TTrassantHost* h = TTrassantHost::Create([path] { return std::make_unique<FleetStore>(path); });
    FleetStore store(path);
    for (std::size_t g = 0; g < store.Groups().size(); ++g) {
        for (std::size_t vi : store.GroupVehicles(g)) {
            const Vehicle& v = store.Vehicles()[vi];
            for (const Preset& p : kPresets) {
                TBstr file(FromUtf8(store.Groups()[g].fileName)), b(p.begin), e(p.end), gsm(u"GSM");
                ASSERT_EQ(h->StartComputing(file.get(), v.device, b.get(), e.get(), gsm.get(), 0),
                          S_OK);
                LONG busy = 1, trips = 0;
                for (int i = 0; i < 2000 && busy; ++i) {
                    ASSERT_EQ(h->get_ComputingBusy(&busy), S_OK);
                    if (busy) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                ASSERT_EQ(h->get_TripsNum(&trips), S_OK);
                EXPECT_EQ(trips, 1) << v.device << " " << p.name;
            }
        }
    }
    h->Release();
}

INSTANTIATE_TEST_SUITE_P(Zones, DemoFleetZones,
                         ::testing::Values("UTC0", "HST10", "<+14>-14", "<-12>12",
                                           "CET-1CEST,M3.5.0,M10.5.0/3"),
                         ZoneName);

// A new user's first start makes the fleet in the data folder; a later start
// on another day makes it again, so "today" keeps its tracks.
TEST(DemoFleetStore, IsMadeInTheDataFolderAndRenewedOnANewDay) {
    test::TempDir dir;
    ::setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
    const std::string path = dir.Path() + "/trassant-host/fleet.sqlite";
    EXPECT_EQ(DefaultStorePath(), path);
    EXPECT_EQ(OpenHostStore("", {2026, 12, 10})->Meta("demo_day").value_or(""), "2026-12-10");
    EXPECT_EQ(OpenHostStore("", {2026, 12, 10})->Meta("demo_day").value_or(""), "2026-12-10");
    EXPECT_EQ(OpenHostStore("", {2026, 12, 11})->Meta("demo_day").value_or(""), "2026-12-11");
    // Given a store of its own, the host never replaces it.
    EXPECT_EQ(OpenHostStore(path, {2027, 1, 1})->Meta("demo_day").value_or(""), "2026-12-11");
    ::unsetenv("XDG_DATA_HOME");
}

// A host that starts while another serves the demo store - on this bus (it
// will find the name taken) or another one - changes no file: not on a new
// day, not to set a damaged store aside, not to remove a leftover. Only once
// nobody serves it is the store made again.
TEST(DemoFleetStore, AHostStartedWhileAnotherServesLeavesEveryFileAsItIs) {
    test::TempDir dir;
    ::setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
    const std::string folder = dir.Path() + "/trassant-host";
    const std::string path = folder + "/fleet.sqlite";
    auto serving = std::make_unique<DemoStoreLock>();
    auto first = OpenHostStore("", {2026, 12, 10}, nullptr, serving.get());
    ASSERT_EQ(first->Meta("demo_day").value_or(""), "2026-12-10");
    // A leftover of a host that is surely dead (pid 0 is nobody's).
    const std::string leftover = path + ".tmp-999999999";
    std::fclose(std::fopen(leftover.c_str(), "w"));
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const std::string content = test::ReadFile(path);
    const auto names = test::TempDirNames(folder);

    // The next day, while the first host serves.
    std::string note;
    DemoStoreLock second;
    auto store = OpenHostStore("", {2026, 12, 11}, &note, &second);
    EXPECT_EQ(store->Meta("demo_day").value_or(""), "2026-12-10");
    EXPECT_NE(note.find("2026-12-10"), std::string::npos) << note;
    store.reset();
    second.Release();
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(test::ReadFile(path), content);
    EXPECT_EQ(test::TempDirNames(folder), names);
    // The first host still answers from the store it opened.
    EXPECT_EQ(first->Meta("demo_day").value_or(""), "2026-12-10");

    // Once the first host has gone, a start on the new day makes it again.
    first.reset();
    serving.reset();
    store = OpenHostStore("", {2026, 12, 11}, &note, &second);
    EXPECT_EQ(store->Meta("demo_day").value_or(""), "2026-12-11");
    EXPECT_EQ(test::TempDirNames(folder),
              (std::vector<std::string>{"fleet.sqlite", "fleet.sqlite.lock"}));
    ::unsetenv("XDG_DATA_HOME");
}

// The demo store is the host's own: a damaged one must not fail every call
// until someone deletes it by hand, nor be deleted by the host. It goes aside
// whole and a new fleet is made.
TEST_F(DemoFleet, ADamagedDemoStoreIsSetAsideAndMadeAgain) {
    const std::string demo = test::ReadFile(path_);
    ASSERT_GT(demo.size(), 100000u);
    std::string random(65536, '\0');
    std::uint64_t x = 88172645463325252ull;
    for (char& c : random)
        x ^= x << 13, x ^= x >> 7, x ^= x << 17, c = static_cast<char>(x);
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> damage;
    };
    const Case cases[] = {
        {"empty", [](const std::string& p) { std::fclose(std::fopen(p.c_str(), "w")); }},
        {"random bytes",
         [&](const std::string& p) {
             FILE* f = std::fopen(p.c_str(), "w");
             std::fwrite(random.data(), 1, random.size(), f);
             std::fclose(f);
         }},
        {"cut in half",
         [&](const std::string& p) {
             FILE* f = std::fopen(p.c_str(), "w");
             std::fwrite(demo.data(), 1, demo.size() / 2, f);
             std::fclose(f);
         }},
        {"a table missing",
         [&](const std::string& p) {
             FILE* f = std::fopen(p.c_str(), "w");
             std::fwrite(demo.data(), 1, demo.size(), f);
             std::fclose(f);
             sqlite3* db = nullptr;
             ASSERT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK);
             ASSERT_EQ(sqlite3_exec(db, "DROP TABLE vehicles", nullptr, nullptr, nullptr),
                       SQLITE_OK);
             sqlite3_close(db);
         }},
    };
    // A child that has ended: its pid is free, so its leftover is a killed
    // host's. The test's parent is alive: its file stands for a host that is
    // still making one.
    const pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        ::setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
        const std::string folder = dir.Path() + "/trassant-host";
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        const std::string path = folder + "/fleet.sqlite";
        c.damage(path);
        const std::string damaged = test::ReadFile(path);
        const std::string killed = path + ".tmp-" + std::to_string(dead);
        const std::string live = path + ".tmp-" + std::to_string(::getppid());
        std::fclose(std::fopen(killed.c_str(), "w"));
        std::fclose(std::fopen(live.c_str(), "w"));

        std::string note;
        std::unique_ptr<FleetStore> store;
        ASSERT_NO_THROW(store = OpenHostStore("", kToday, &note));
        EXPECT_EQ(store->Groups().size(), 4u);
        EXPECT_EQ(store->Meta("demo_day").value_or(""), "2026-12-11");

        std::vector<std::string> names;
        for (const std::string& n : test::TempDirNames(folder))
            names.push_back(n.rfind("fleet.sqlite.damaged-", 0) == 0
                                ? "fleet.sqlite.damaged-" + std::to_string(n.size())
                                : n);
        // fleet.sqlite.damaged-yyyymmdd-hhmmss: 15 characters of time stamp
        EXPECT_EQ(names,
                  (std::vector<std::string>{"fleet.sqlite", "fleet.sqlite.damaged-36",
                                            "fleet.sqlite.lock",
                                            "fleet.sqlite.tmp-" + std::to_string(::getppid())}));
        for (const std::string& n : test::TempDirNames(folder))
            if (n.rfind("fleet.sqlite.damaged-", 0) == 0) {
                EXPECT_EQ(test::ReadFile(folder + "/" + n), damaged) << "the damaged store changed";
            }
        EXPECT_NE(note.find("fleet.sqlite.damaged-"), std::string::npos) << note;
        ::unsetenv("XDG_DATA_HOME");
    }
}

} // namespace
} // namespace hostapp
