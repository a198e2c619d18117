// The host's store on Windows: the demo fleet is the Linux build's, byte for
// byte in content; it is made in the user's local application data, made again
// on a new day, and a damaged one is set aside whole while a leftover of a
// host that was killed is removed and one of a host at work is kept.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <vector>

#include <windows.h>

#include "hostapp/DemoFleet.h"
#include "hostapp/HostStore.h"
#include "tests/hostapp/HostFixtures.h"
#include "tests/hostapp/HostTestSupport.h"
#include "tests/hostapp/windows/ChildProcess.h"
#include "tests/support/TempFolder.h"

namespace hostapp {
namespace {

using testsupport::TempFolder;

// The data folder the host takes is the one LOCALAPPDATA names, for as long
// as the object lives.
class LocalAppData {
public:
    explicit LocalAppData(const std::string& folder) { _putenv_s("LOCALAPPDATA", folder.c_str()); }
    ~LocalAppData() { _putenv_s("LOCALAPPDATA", old_.c_str()); }

private:
    std::string old_ = std::getenv("LOCALAPPDATA") ? std::getenv("LOCALAPPDATA") : "";
};

void WriteFile(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// The test runs with TZ=UTC (tests/hostapp/CMakeLists.txt): the zone Wine
// gives the process, as ScopedZone gives it on Linux.
TEST(WindowsDemoFleet, IsTheLinuxBuildsFleet) {
    TempFolder folder("demo");
    const std::string path = folder.Utf8() + "\\демо.sqlite";
    MakeDemoFleet(path, test::kDemoDay);
    FleetStore store(path);
    EXPECT_EQ(store.ContentDigest(), test::kDemoDigest) << std::hex << store.ContentDigest();
    EXPECT_EQ(hostapp::test::TempDirNames(folder.Utf8()), std::vector<std::string>{"демо.sqlite"});
}

TEST(WindowsDemoFleet, IsMadeInTheLocalApplicationDataAndRenewedOnANewDay) {
    TempFolder folder("appdata");
    LocalAppData appData(folder.Utf8());
    const std::string path = folder.Utf8() + "\\trassant-host\\fleet.sqlite";
    EXPECT_EQ(DefaultStorePath(), path);
    EXPECT_EQ(OpenHostStore("", {2026, 12, 10})->Meta("demo_day").value_or(""), "2026-12-10");
    EXPECT_EQ(OpenHostStore("", {2026, 12, 10})->Meta("demo_day").value_or(""), "2026-12-10");
    EXPECT_EQ(OpenHostStore("", {2026, 12, 11})->Meta("demo_day").value_or(""), "2026-12-11");
    // Given a store of its own, the host never replaces it.
    EXPECT_EQ(OpenHostStore(path, {2027, 1, 1})->Meta("demo_day").value_or(""), "2026-12-11");
    // The lock file stays: serving hosts share its lock.
    EXPECT_EQ(hostapp::test::TempDirNames(folder.Utf8() + "\\trassant-host"),
              (std::vector<std::string>{"fleet.sqlite", "fleet.sqlite.lock"}));
}

TEST(WindowsDemoFleet, ADamagedStoreIsSetAsideWholeAndLeftoversOfKilledHostsGo) {
    const DWORD dead = test::EndedProcessId();
    ASSERT_NE(dead, 0u);
    // Not this process's own id: the host that makes the fleet here is this
    // process, and its own leftover is its to replace.
    test::ChildProcess live(true);
    const DWORD alive = live.Id();
    ASSERT_NE(alive, 0u);
    std::string random(65536, '\0');
    std::uint64_t x = 88172645463325252ull;
    for (char& c : random)
        x ^= x << 13, x ^= x >> 7, x ^= x << 17, c = static_cast<char>(x);

    TempFolder folder("damaged");
    LocalAppData appData(folder.Utf8());
    const std::string dir = folder.Utf8() + "\\trassant-host";
    ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
    const std::string path = dir + "\\fleet.sqlite";
    WriteFile(path, random);
    WriteFile(path + ".tmp-" + std::to_string(dead), "");
    WriteFile(path + ".tmp-" + std::to_string(alive), "");

    std::string note;
    std::unique_ptr<FleetStore> store;
    ASSERT_NO_THROW(store = OpenHostStore("", test::kDemoDay, &note));
    EXPECT_EQ(store->Groups().size(), 4u);
    store.reset();

    std::vector<std::string> names;
    std::string aside;
    for (const std::string& n : hostapp::test::TempDirNames(dir)) {
        if (n.rfind("fleet.sqlite.damaged-", 0) == 0) aside = n;
        names.push_back(n.rfind("fleet.sqlite.damaged-", 0) == 0
                            ? "fleet.sqlite.damaged-" + std::to_string(n.size())
                            : n);
    }
    // fleet.sqlite.damaged-yyyymmdd-hhmmss: 15 characters of time stamp
    EXPECT_EQ(names, (std::vector<std::string>{"fleet.sqlite", "fleet.sqlite.damaged-36",
                                               "fleet.sqlite.lock",
                                               "fleet.sqlite.tmp-" + std::to_string(alive)}));
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(test::ReadFile(dir + "\\" + aside), random) << "the damaged store changed";
    EXPECT_NE(note.find(aside), std::string::npos) << note;
}

} // namespace
} // namespace hostapp
