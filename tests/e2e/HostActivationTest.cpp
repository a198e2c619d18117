// trassant-host as the module meets it: a cold private bus starts it on the
// first call, it serves a whole export run and announces the end of the
// computation, and it goes away with its bus.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "host/linux/TrassantTransport.h"
#include "host/Trassant_tlb.h"
#include "platform/com/Activation.h"
#include "platform/com/Apartment.h"
#include "platform/com/Bstr.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/rtl/Strings.h"
#include "tests/e2e/HostProcess.h"
#include "tests/hostapp/HostTestSupport.h"
#include "tests/support/DispatchStub.h"

namespace {

using namespace Trassant_tlb;
using hostapp::test::TempDir;
using namespace e2e;

// Counts the host's notifications by dispatch id.
struct Sink final : testsupport::NoTypeInfo<IDispatch> {
    int endComputing = 0;
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IDispatch ||
            riid == DIID_ITrassantAutomationEvents) {
            *ppv = this;
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                   UINT*) override {
        if (id == DISPID_OnEndComputing) ++endComputing;
        return S_OK;
    }
};

std::u16string LocalDayText(int daysBack) {
    const std::time_t t = std::time(nullptr) - std::time_t(daysBack) * 86400;
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[80];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d 00:00:00", tm.tm_mday, tm.tm_mon + 1,
                  tm.tm_year + 1900);
    return FromUtf8(buf);
}

// Runs on the test's own private bus (dbus-run-session): nothing owns the
// host's name until the first call.
TEST(HostActivation, FirstCallStartsTheHostWhichServesAnExportRun) {
    TempDir dir;
    ASSERT_FALSE(NameHasOwner("--session")) << "the bus is not cold";
    // The bus starts the host with its own environment: hand it a data folder of
    // this test's and the options, as a user's session would not.
    const std::string env = "XDG_DATA_HOME=" + dir.File("data") + ",TRASSANT_HOST_ARGS=--journal " +
                            dir.File("journal.txt") +
                            " --compute-ms 300 --fail get_CarAlias=0x80070005@1";
    ASSERT_EQ(std::system(("dbus-send --session --print-reply --dest=org.freedesktop.DBus "
                           "/org/freedesktop/DBus "
                           "org.freedesktop.DBus.UpdateActivationEnvironment "
                           "dict:string:string:XDG_DATA_HOME," +
                           dir.File("data") + ",TRASSANT_HOST_ARGS,\"--journal " +
                           dir.File("journal.txt") +
                           " --compute-ms 300 --fail get_CarAlias=0x80070005@1\" >/dev/null")
                              .c_str()),
              0)
        << env;

    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    RegisterTrassantProxy();
    ITrassantAutomation* host = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_TrassantAutomation, nullptr, CLSCTX_SERVER,
                               IID_ITrassantAutomation, reinterpret_cast<void**>(&host)),
              S_OK);
    LONG groups = 0;
    ASSERT_EQ(host->get_GroupsNum(&groups), S_OK); // the demo fleet, made on this start
    EXPECT_EQ(groups, 4);
    EXPECT_TRUE(NameHasOwner("--session"));

    // The vehicle list's reads, then the export run's calls for one vehicle.
    ASSERT_EQ(host->set_GroupIndex(1), S_OK);
    TBstr fileName;
    ASSERT_EQ(host->get_GroupFileName(fileName.out()), S_OK);
    ASSERT_EQ(host->set_CarIndex(1), S_OK);
    LONG device = 0;
    ASSERT_EQ(host->get_CarDevice(&device), S_OK);
    // The options reached the activated host: only the first alias read fails.
    TBstr alias;
    EXPECT_EQ(host->get_CarAlias(alias.out()), E_ACCESSDENIED);
    EXPECT_EQ(host->get_CarAlias(alias.out()), S_OK);

    Sink sink;
    IConnectionPointContainer* cpc = nullptr;
    ASSERT_EQ(host->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc)),
              S_OK);
    IConnectionPoint* cp = nullptr;
    ASSERT_EQ(cpc->FindConnectionPoint(DIID_ITrassantAutomationEvents, &cp), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(cp->Advise(&sink, &cookie), S_OK);

    ASSERT_EQ(host->WaitForInitializing(), S_OK);
    ASSERT_EQ(host->SetGroupIndexByFileName(fileName.get()), S_OK);
    ASSERT_EQ(host->SetCarIndexByDevice(device), S_OK);
    TBstr begin(LocalDayText(1)), end(LocalDayText(0)), gsm(u"GSM");
    ASSERT_EQ(host->StartComputing(fileName.get(), device, begin.get(), end.get(), gsm.get(), 1),
              S_OK);
    LONG busy = 1;
    for (int i = 0; i < 300 && busy; ++i) {
        ASSERT_EQ(host->get_ComputingBusy(&busy), S_OK);
        if (busy) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(busy, 0);
    LONG trips = 0;
    ASSERT_EQ(host->get_TripsNum(&trips), S_OK);
    ASSERT_GE(trips, 1);
    for (LONG j = 1; j <= trips; ++j) {
        ASSERT_EQ(host->set_TripIndex(j), S_OK);
        for (const char* ext : {"plt", "kml"}) {
            const std::string path =
                dir.File(std::to_string(device) + "__" + std::to_string(j) + "." + ext);
            TBstr name(FromUtf8(path)), empty(u"");
            ASSERT_EQ(
                host->ExportTrackToFile(name.get(), 1, empty.get(), empty.get(), 0, 0, -1, 0, 1, 1),
                S_OK);
            const auto back = hostapp::test::ReadWithGpsbabel(path, ext[0] == 'p');
            ASSERT_TRUE(back.ok) << back.error;
            EXPECT_GE(back.times.size(), 2u) << path;
        }
    }
    for (int i = 0; i < 100 && sink.endComputing == 0; ++i) {
        CoProcessPendingMessages();
        if (!sink.endComputing) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(sink.endComputing, 1);

    cp->Unadvise(cookie);
    cp->Release();
    cpc->Release();
    host->Release();
    CoUninitialize();

    const std::string journal = hostapp::test::ReadFile(dir.File("journal.txt"));
    EXPECT_EQ(journal.rfind("get_GroupsNum() -> 0x00000000 = 4\n", 0), 0u) << journal;
    EXPECT_NE(journal.find("StartComputing(\"" + ToUtf8(fileName.Text()) + "\", " +
                           std::to_string(device) + ", \""),
              std::string::npos);
}

TEST(HostProcess, QuitsWhenTheBusGoesAway) {
    TempDir dir;
    OwnBus bus;
    ASSERT_FALSE(bus.Address().empty());
    const pid_t host = bus.SpawnHost("", dir.File("data"));
    ASSERT_NE(host, 0);
    bool owned = false;
    for (int i = 0; i < 200 && !owned; ++i) {
        owned = NameHasOwner(bus.Option());
        if (!owned) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(owned);
    bus.Stop();
    EXPECT_EQ(ExitStatus(host), 0) << "-1: the host outlived its bus by 10 s";
}

// A store of the user's own that cannot be opened: the host says so and ends
// before it takes the name, so the bus can start a good one later instead of
// leaving every call failing for the rest of the session.
TEST(HostProcess, AStoreThatCannotBeOpenedEndsTheHostBeforeItTakesTheName) {
    TempDir dir;
    OwnBus bus;
    ASSERT_FALSE(bus.Address().empty());
    const std::string notAStore = dir.File("not-a-store.sqlite");
    ASSERT_EQ(std::system(("echo 'just text' > " + notAStore).c_str()), 0);
    // A store whose device would not fit the interface's 32-bit long.
    const std::string wideDevice = dir.File("wide-device.sqlite");
    hostapp::test::MakeSmallStore(wideDevice, {});
    sqlite3* sql = nullptr;
    ASSERT_EQ(sqlite3_open(wideDevice.c_str(), &sql), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(sql, "UPDATE vehicles SET device=4294967338 WHERE device=42", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(sql);
    for (const std::string& db : {dir.File("missing.sqlite"), notAStore, wideDevice}) {
        const pid_t host = bus.SpawnHost("--db " + db, dir.File("data"), 0, dir.File("stderr.txt"));
        ASSERT_NE(host, 0);
        EXPECT_EQ(ExitStatus(host), 2) << db;
        EXPECT_FALSE(NameHasOwner(bus.Option())) << db;
        EXPECT_NE(hostapp::test::ReadFile(dir.File("stderr.txt")).find(db), std::string::npos)
            << db;
    }
    EXPECT_NE(hostapp::test::ReadFile(dir.File("stderr.txt")).find("device = 4294967338"),
              std::string::npos);
}

} // namespace
