// trassant-host.exe as the module meets it on Windows: registered for the user
// by /RegServer, started by COM on the component's first call, serving the
// vehicle list and a whole export run through the type-library marshaller,
// found in the running object table, announcing the end of a computation, and
// writing the same file as the host's core does in this process. A host that
// dies in a call is reported, not waited for; one that dies in the middle of
// a file leaves a temporary that the next host's export there removes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "host/HostGone.h"
#include "host/Trassant_ocx.h"
#include "hostapp/FleetStore.h"
#include "hostapp/TimeText.h"
#include "hostapp/TemporaryMakers.h"
#include "hostapp/TrassantHost.h"
#include "platform/com/Apartment.h"
#include "platform/com/Bstr.h"
#include "platform/com/HResult.h"
#include "platform/com/OleErrors.h"
#include "platform/rtl/Strings.h"
#include "platform/win/MessageBox.h"
#include "hostapp/windows/HostStops.h"
#include "tests/e2e/windows/HostGone.h"
#include "tests/e2e/windows/HostProcesses.h"
#include "tests/hostapp/HostFixtures.h"
#include "tests/support/DispatchStub.h"
#include "tests/support/TempFolder.h"
#include "tests/support/windows/RegisteredServer.h"

namespace {

using namespace Trassant_tlb;
using testsupport::PathOf;
using testsupport::TempFolder;
using testsupport::Utf8Path;

constexpr char kHost[] = "trassant-host.exe";

// 01.03.2024, 0:00 UTC: the store's day of two trips.
constexpr hostapp::UtcSeconds kDay = 19783LL * 86400;
const char16_t kBegin[] = u"01.03.2024 00:00:00";
const char16_t kEnd[] = u"02.03.2024 00:00:00";

// A track long enough (about 110 MB of KML) for its file to be caught half
// written: from 01.04.2010, 0:00 UTC, a point a second.
constexpr hostapp::UtcSeconds kLongDay = 1270080000;
constexpr int kLongPoints = 1500000;

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(PathOf(folder), ec))
        names.push_back(Utf8Path(e.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

// Waits while `busy` says so, handing the apartment its messages (the end's
// notification among them); false when it does not end in bounds.
bool WaitForComputing(const std::function<LONG()>& busy) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        CoProcessPendingMessages();
        if (busy() == 0) return true;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return false;
}

// One client's run, on a thread and in an apartment of its own (the test's
// thread stays free to watch the folder): device 1234 over the period,
// unsplit, written to `path`. It waits for the end of the computation as its
// announcement, not by polling, so it makes two calls exactly. The export's
// HRESULT, or the first failure's.
std::future<HRESULT> ExportOnAThreadOfItsOwn(std::u16string begin, std::u16string end,
                                             std::string path) {
    return std::async(std::launch::async, [=] {
        if (FAILED(CoInitialize(nullptr))) return E_FAIL;
        HRESULT hr;
        {
            TObjectPtr<TTrassantAutomation> c(new TTrassantAutomation(nullptr));
            bool ended = false;
            c->SetOnEndComputing([&](TObject*) { ended = true; });
            TBstr group(u"a.grp"), b(begin), e(end), channel(u""), file(FromUtf8(path));
            // A host gone is asked about once and ends the work: its status.
            try {
                hr = c->StartComputing(group.get(), 1234, b.get(), e.get(), channel.get(), 0);
                if (SUCCEEDED(hr) && !WaitForComputing([&] { return ended ? 0 : 1; })) hr = E_FAIL;
                if (SUCCEEDED(hr))
                    hr = c->ExportTrackToFile(file.get(), 0, nullptr, nullptr, 0, 0, 0, 0, 0, 0);
            } catch (const EOleSysError& failed) {
                hr = failed.ErrorCode();
            }
        }
        CoUninitialize();
        return hr;
    });
}

class HostOverCom : public testsupport::RegisteredServerTest<kHost> {
protected:
    void SetUp() override {
        store_ = Path("парк.sqlite");
        journal_ = Path("журнал.txt");
        hostapp::test::MakeSmallStore(store_, hostapp::test::TwoTrips(kDay));
        SetHostArgs("");
        SetMessageBoxAnswerer([this](const MessageBoxRequest& r) {
            boxes_.push_back(r.text);
            return IDNO;
        });
        InApartment::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(e2etest::NoHostRunning()) << "a host of an earlier run is still there";
    }
    void TearDown() override {
        EXPECT_TRUE(e2etest::NoHostRunning()) << "the host outlived its client";
        InApartment::TearDown();
        SetMessageBoxAnswerer(nullptr);
        SetEnvironmentVariableA("TRASSANT_HOST_ARGS", nullptr);
    }

    std::string Path(const std::string& name) const { return folder_.Utf8() + "\\" + name; }
    // The host COM starts reads its options from the environment it inherits.
    void SetHostArgs(const std::string& more) {
        const std::string args = "--db \"" + store_ + "\" --journal \"" + journal_ + "\" " + more;
        SetEnvironmentVariableA("TRASSANT_HOST_ARGS", args.c_str());
    }

    TempFolder folder_{"host-com"};
    std::string store_, journal_;
    std::vector<std::string> boxes_;
};

TEST_F(HostOverCom, ComStartsTheHostWhichServesTheListAndAWholeExport) {
    IUnknown* running = nullptr;
    EXPECT_EQ(GetActiveObject(CLSID_TrassantAutomation, nullptr, &running), MK_E_UNAVAILABLE);

    TObjectPtr<TTrassantAutomation> c(new TTrassantAutomation(nullptr));
    int ends = 0;
    c->SetOnEndComputing([&](TObject*) { ++ends; });

    // The vehicle list, as the fill reads it.
    EXPECT_EQ(c->get_GroupsNum(), 3);
    EXPECT_EQ(c->set_GroupIndex(1), S_OK);
    TBstr name;
    *name.out() = c->get_GroupName();
    EXPECT_EQ(ToUtf8(name.Text()), "Автобусы");
    EXPECT_EQ(c->get_GroupCarsNum(), 2);
    EXPECT_EQ(c->set_CarIndex(1), S_OK);
    EXPECT_EQ(c->get_CarDevice(), 1234);
    TBstr number;
    *number.out() = c->get_CarNumber();
    EXPECT_EQ(ToUtf8(number.Text()), "А123ВС77");

    // The export run of one vehicle, split into trips.
    TBstr group(u"a.grp"), begin(kBegin), end(kEnd), channel(u"");
    ASSERT_EQ(c->StartComputing(group.get(), 1234, begin.get(), end.get(), channel.get(), 1), S_OK);
    ASSERT_TRUE(WaitForComputing([&] { return c->get_ComputingBusy(); }));
    // The announcement may come a moment after the last poll saw the end.
    ASSERT_TRUE(WaitForComputing([&] { return ends == 0 ? 1 : 0; }));
    EXPECT_EQ(ends, 1) << "the end of the computation was announced once";
    ASSERT_EQ(c->get_TripsNum(), 2);
    const std::string written = Path("1234__рейс 1.plt");
    EXPECT_EQ(c->set_TripIndex(1), S_OK);
    TBstr file(FromUtf8(written));
    ASSERT_EQ(c->ExportTrackToFile(file.get(), 0, nullptr, nullptr, 0, 0, 0, 0, 0, 0), S_OK);
    EXPECT_TRUE(boxes_.empty());

    // The core in this process writes the same file for the same call.
    hostapp::TTrassantHost* here = hostapp::TTrassantHost::Create(
        [this] { return std::make_unique<hostapp::FleetStore>(store_); });
    ASSERT_EQ(here->StartComputing(group.get(), 1234, begin.get(), end.get(), channel.get(), 1),
              S_OK);
    LONG busy = 1;
    while (busy)
        ASSERT_EQ(here->get_ComputingBusy(&busy), S_OK);
    ASSERT_EQ(here->set_TripIndex(1), S_OK);
    const std::string expected = Path("ожидаемый.plt");
    TBstr expectedFile(FromUtf8(expected));
    ASSERT_EQ(here->ExportTrackToFile(expectedFile.get(), 0, nullptr, nullptr, 0, 0, 0, 0, 0, 0),
              S_OK);
    here->Release();
    const std::string text = hostapp::test::ReadFile(written);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text, hostapp::test::ReadFile(expected));

    // The running object table has the host while it runs.
    ASSERT_EQ(GetActiveObject(CLSID_TrassantAutomation, nullptr, &running), S_OK);
    running->Release();

    // The journal lists the calls in the order they came.
    const std::string journal = hostapp::test::ReadFile(journal_);
    const std::size_t start = journal.find("StartComputing(");
    EXPECT_NE(journal.find("get_GroupsNum"), std::string::npos) << journal;
    EXPECT_NE(start, std::string::npos) << journal;
    EXPECT_GT(journal.find("ExportTrackToFile("), start) << journal;
}

TEST_F(HostOverCom, AHostThatDiesInACallIsReportedOnceAndTheWorkEnds) {
    SetHostArgs("--exit-after 2");
    TObjectPtr<TTrassantAutomation> c(new TTrassantAutomation(nullptr));
    EXPECT_EQ(c->get_GroupsNum(), 3);
    // The second call gets no reply: the host is gone, the read is reported
    // once and, answered No, ends the work: there is nothing to go on with.
    EXPECT_THROW(c->get_GroupsNum(), EHostGone);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].find("get_GroupsNum"), std::string::npos) << boxes_[0];
    // A later call to the host that is gone fails, and nobody is asked again.
    EXPECT_THROW(c->set_GroupIndex(1), EHostGone);
    EXPECT_EQ(boxes_.size(), 1u);
}

// A host that dies in the middle of a file (as in a crash: no clean-up)
// leaves its temporary behind; the next host COM starts removes it when it
// writes into that folder. The host is made to die by its own crash exit, on
// a call another client makes while the export is under way: a host ended by
// TerminateProcess stays registered with Wine's COM, and no other would start.
TEST_F(HostOverCom, AHostThatDiesInTheMiddleOfAFileLeavesATemporaryTheNextOneRemoves) {
    store_ = Path("длинный.sqlite");
    hostapp::test::MakeSmallStore(store_, hostapp::test::LongTrack(kLongDay, kLongPoints, 1));
    SetHostArgs("--exit-after 3"); // the exporting client's two calls, then the next
    const std::string out = Path("треки");
    std::filesystem::create_directory(PathOf(out));

    auto reply =
        ExportOnAThreadOfItsOwn(u"01.04.2010 00:00:00", u"19.04.2010 00:00:00", out + "\\1234.kml");
    std::string temporary;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (temporary.empty() && std::chrono::steady_clock::now() < deadline &&
           reply.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
        for (const std::string& name : Names(out))
            if (hostapp::MakerOfTemporary(name)) temporary = name;
    ASSERT_FALSE(temporary.empty())
        << "no temporary was seen; the export gave " << std::hex << reply.get();
    {
        // Another client's call: the host dies on it, without a reply.
        ITrassantAutomation* other = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_TrassantAutomation, nullptr, CLSCTX_LOCAL_SERVER,
                                   IID_ITrassantAutomation, reinterpret_cast<void**>(&other)),
                  S_OK);
        LONG groups = 0;
        EXPECT_TRUE(FAILED(other->get_GroupsNum(&groups)));
        other->Release();
    }
    EXPECT_TRUE(FAILED(reply.get()));
    EXPECT_EQ(Names(out), std::vector<std::string>{temporary});
    ASSERT_TRUE(e2etest::NoHostRunning());

    SetHostArgs("");
    EXPECT_EQ(
        ExportOnAThreadOfItsOwn(u"01.04.2010 00:00:00", u"01.04.2010 01:00:00", out + "\\short.plt")
            .get(),
        S_OK);
    EXPECT_EQ(Names(out), std::vector<std::string>{"short.plt"});
}

// ---- The host's lifetime: clients that end without a word, idle time,
// several hosts started at once, an orderly stop.

namespace lifetime {

// The period of the long tracks.
const char kLongBegin[] = "01.04.2010 00:00:00";
const char kLongEnd[] = "19.04.2010 00:00:00";
constexpr char kClient[] = "e2e_host_client.exe";
// The track of the exports ended in the middle: its points weigh tens of
// megabytes in the host, and its export takes long enough to be caught.
constexpr int kCaughtPoints = 1000000;

std::string Quoted(const std::string& s) {
    return "\"" + s + "\"";
}

// A client program that has come as far as the named event says: its process
// (the caller ends it), or nullptr when it ended or failed before.
struct ClientAtWork {
    HANDLE process = nullptr;
    DWORD exitCode = 0;
};

ClientAtWork StartClientUntilSignalled(const std::string& mode, const std::string& file = "") {
    static int count = 0;
    const std::string event = "Local\\trassant-test-client-" +
                              std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++count);
    HANDLE signalled = CreateEventA(nullptr, TRUE, FALSE, event.c_str());
    ClientAtWork c;
    std::string args = mode + " " + event + " " + Quoted(kLongBegin) + " " + Quoted(kLongEnd);
    if (!file.empty()) args += " " + Quoted(file);
    c.process = e2etest::StartBeside(kClient, args);
    if (c.process) {
        HANDLE both[] = {signalled, c.process};
        const DWORD w = WaitForMultipleObjects(2, both, FALSE, 180000);
        if (w != WAIT_OBJECT_0) {
            GetExitCodeProcess(c.process, &c.exitCode);
            TerminateProcess(c.process, 9);
            CloseHandle(c.process);
            c.process = nullptr;
        }
    }
    CloseHandle(signalled);
    return c;
}

// Ends a client as a crash or the task manager would: no release, no reply.
void Kill(HANDLE process) {
    TerminateProcess(process, 9);
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
}

// The temporary of an export into `folder`, once one is there; empty when
// `process` ends first or none comes within bounds.
std::string AwaitTemporary(const std::string& folder, HANDLE process) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline &&
           WaitForSingleObject(process, 2) == WAIT_TIMEOUT)
        for (const std::string& name : Names(folder))
            if (hostapp::MakerOfTemporary(name)) return name;
    return {};
}

// True once `check` holds, within `seconds`.
bool Within(int seconds, const std::function<bool()>& check) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        if (check()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        Sleep(100);
    }
}

// The host's hidden window, by which the session's end reaches it.
HWND HostWindow(DWORD pid) {
    HWND w = nullptr;
    while ((w = FindWindowExW(nullptr, w, hostapp::kHostWindowClass, nullptr))) {
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner == pid) return w;
    }
    return nullptr;
}

ITrassantAutomation* NewRawClient() {
    ITrassantAutomation* c = nullptr;
    if (FAILED(CoCreateInstance(CLSID_TrassantAutomation, nullptr, CLSCTX_LOCAL_SERVER,
                                IID_ITrassantAutomation, reinterpret_cast<void**>(&c))))
        return nullptr;
    return c;
}

} // namespace lifetime

// Killed clients: ten in their computations, ten in their exports. Each
// export is given up (the older file kept, no temporary left), and the host
// gives back what the clients held: its memory within 20 MB of what it had
// before them, its threads and handles as many as before.
TEST_F(HostOverCom, ClientsKilledInTheirWorkLeaveNoFileAndGiveTheirMemoryBack) {
    using namespace lifetime;
    store_ = Path("длинный.sqlite");
    hostapp::test::MakeSmallStore(store_, hostapp::test::LongTrack(kLongDay, kCaughtPoints, 1));
    // Each computation lasts at least a second with its points loaded, so a
    // client ended in it is ended in the middle.
    SetHostArgs("--compute-ms 1000");
    const std::string out = Path("треки");
    std::filesystem::create_directory(PathOf(out));

    // The test's own reference keeps the host running throughout.
    ITrassantAutomation* keeper = NewRawClient();
    ASSERT_NE(keeper, nullptr);
    LONG groups = 0;
    ASSERT_EQ(keeper->get_GroupsNum(&groups), S_OK);
    const std::vector<DWORD> hosts = e2etest::HostProcesses();
    ASSERT_EQ(hosts.size(), 1u);
    const DWORD host = hosts[0];

    // One export to its end first: what a host holds once it has served.
    ClientAtWork warm = StartClientUntilSignalled("export", out + "\\прогрев.kml");
    ASSERT_NE(warm.process, nullptr) << "the first client ended with " << warm.exitCode;
    // How long its temporary is there: the time a kill has to land in.
    std::chrono::steady_clock::time_point seen{}, gone{};
    while (WaitForSingleObject(warm.process, 2) == WAIT_TIMEOUT) {
        bool temporary = false;
        for (const std::string& name : Names(out))
            temporary = temporary || hostapp::MakerOfTemporary(name);
        if (temporary && seen == decltype(seen){}) seen = std::chrono::steady_clock::now();
        if (temporary) gone = std::chrono::steady_clock::now();
    }
    const auto writeMs = std::chrono::duration_cast<std::chrono::milliseconds>(gone - seen).count();
    std::printf("the whole export's temporary was there for %lld ms\n",
                static_cast<long long>(writeMs));
    EXPECT_EQ(e2etest::ExitCodeWithin(warm.process, 300000), 0u);
    CloseHandle(warm.process);
    std::filesystem::remove(PathOf(out + "\\прогрев.kml"));
    Sleep(1000);
    e2etest::ProcessFigures before;
    ASSERT_TRUE(e2etest::FiguresOf(host, before));
    double most = before.workingSetMb; // resident, just after a kill

    for (int i = 0; i < 10; ++i) {
        ClientAtWork c = StartClientUntilSignalled("compute");
        ASSERT_NE(c.process, nullptr) << "client " << i << " ended with " << c.exitCode;
        Kill(c.process);
        e2etest::ProcessFigures now;
        if (e2etest::FiguresOf(host, now)) most = std::max(most, now.workingSetMb);
    }
    const std::string older = "старый файл\n";
    for (int i = 0; i < 10; ++i) {
        const std::string target = out + "\\" + std::to_string(i) + ".kml";
        {
            std::FILE* f = _wfopen(PathOf(target).c_str(), L"wb");
            ASSERT_NE(f, nullptr);
            std::fputs(older.c_str(), f);
            std::fclose(f);
        }
        ClientAtWork c = StartClientUntilSignalled("export", target);
        ASSERT_NE(c.process, nullptr) << "client " << i << " ended with " << c.exitCode;
        const std::string temporary = AwaitTemporary(out, c.process);
        ASSERT_FALSE(temporary.empty()) << "no temporary of export " << i << " was seen";
        Kill(c.process);
        e2etest::ProcessFigures now;
        if (e2etest::FiguresOf(host, now)) most = std::max(most, now.workingSetMb);
        EXPECT_TRUE(Within(10,
                           [&] {
                               for (const std::string& name : Names(out))
                                   if (hostapp::MakerOfTemporary(name)) return false;
                               return true;
                           }))
            << "export " << i << " left its temporary";
        EXPECT_EQ(hostapp::test::ReadFile(target), older) << "export " << i << " replaced the file";
    }

    e2etest::ProcessFigures after;
    // Wine's RPC runtime starts and ends a thread of its own (and keeps
    // handles for its pipes) now and then: a thread and a few handles either
    // way are its (seen: up to 2 handles); what twenty killed clients left
    // would be twenty or more.
    constexpr DWORD kThreadsOfItsOwn = 1, kHandlesOfItsOwn = 4;
    const bool back = Within(30, [&] {
        return e2etest::FiguresOf(host, after) && after.workingSetMb <= before.workingSetMb + 20 &&
               after.privateMb <= before.privateMb + 20 &&
               after.threads <= before.threads + kThreadsOfItsOwn &&
               after.handles <= before.handles + kHandlesOfItsOwn;
    });
    const std::string figures = "before the killed clients: " + e2etest::FiguresText(before) +
                                "; after: " + e2etest::FiguresText(after) +
                                "; most resident just after a kill: " + std::to_string(most) +
                                " MB";
    std::printf("host figures: %s\n", figures.c_str());
    RecordProperty("host_figures", figures);
    EXPECT_TRUE(back) << figures;
    EXPECT_LE(after.workingSetMb, before.workingSetMb + 20) << figures;
    EXPECT_LE(after.privateMb, before.privateMb + 20) << figures;
    EXPECT_LE(after.threads, before.threads + kThreadsOfItsOwn) << figures;
    EXPECT_LE(after.handles, before.handles + kHandlesOfItsOwn) << figures;

    // The host served its live client throughout.
    EXPECT_EQ(keeper->get_GroupsNum(&groups), S_OK);
    EXPECT_EQ(groups, 3);
    keeper->Release();
}

// A host left idle goes, whatever references its client holds; the client's
// next call fails as for any host that went away, and the next activation
// starts a new host.
TEST_F(HostOverCom, AnIdleHostLeavesAndTheNextClientStartsAnother) {
    using namespace lifetime;
    SetHostArgs("--idle-exit 2");
    ITrassantAutomation* held = NewRawClient();
    ASSERT_NE(held, nullptr);
    LONG groups = 0;
    ASSERT_EQ(held->get_GroupsNum(&groups), S_OK);
    const std::vector<DWORD> first = e2etest::HostProcesses();
    ASSERT_EQ(first.size(), 1u);
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, first[0]);
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(e2etest::ExitCodeWithin(process, 20000), 0u) << "the idle host did not end";
    CloseHandle(process);
    EXPECT_TRUE(FAILED(held->get_GroupsNum(&groups)));
    held->Release();

    ITrassantAutomation* next = NewRawClient();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->get_GroupsNum(&groups), S_OK);
    EXPECT_EQ(groups, 3);
    // The first host ended above: this is another.
    EXPECT_EQ(e2etest::HostProcesses().size(), 1u);
    next->Release();
}

// A client that lets go of its object while the end of its computation is
// announced to it (as one whose run ended at that moment does): the
// announcing thread, the computation's own, then holds the object's last
// reference, and the object's end waits for that computation. The host
// answers, and ends in order when its client has gone.
TEST_F(HostOverCom, AClientThatLetsGoDuringTheAnnouncementLeavesTheHostToEnd) {
    using namespace lifetime;
    ITrassantAutomation* c = NewRawClient();
    ASSERT_NE(c, nullptr);
    const std::vector<DWORD> hosts = e2etest::HostProcesses();
    ASSERT_EQ(hosts.size(), 1u);
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, hosts[0]);
    ASSERT_NE(process, nullptr);

    // Lets go of the client's every reference from inside the announcement.
    struct LettingGo final : testsupport::NoDispatch<IDispatch> {
        ITrassantAutomation* object = nullptr;
        IConnectionPoint* point = nullptr;
        bool heard = false;
        // Only what it is: a sink that answered every interface would be
        // taken for one that marshals itself.
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
            *ppv = nullptr;
            if (riid != IID_IUnknown && riid != IID_IDispatch &&
                riid != DIID_ITrassantAutomationEvents)
                return E_NOINTERFACE;
            *ppv = static_cast<IDispatch*>(this);
            return S_OK;
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
        ULONG STDMETHODCALLTYPE Release() override { return 1; }
        HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,
                                         EXCEPINFO*, UINT*) override {
            if (id != DISPID_OnEndComputing || heard) return S_OK;
            heard = true;
            point->Release();
            object->Release();
            return S_OK;
        }
    } sink;
    sink.object = c;
    IConnectionPointContainer* container = nullptr;
    ASSERT_EQ(c->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)),
              S_OK);
    ASSERT_EQ(container->FindConnectionPoint(DIID_ITrassantAutomationEvents, &sink.point), S_OK);
    container->Release();
    DWORD cookie = 0;
    ASSERT_EQ(sink.point->Advise(&sink, &cookie), S_OK);

    TBstr group(u"a.grp"), begin(kBegin), end(kEnd), channel(u"");
    ASSERT_EQ(c->StartComputing(group.get(), 1234, begin.get(), end.get(), channel.get(), 0), S_OK);
    EXPECT_TRUE(WaitForComputing([&] { return sink.heard ? 0 : 1; }));
    // Waited for with the apartment served: the host lets go of the sink as
    // it ends, a call into this apartment.
    EXPECT_TRUE(
        WaitForComputing([&] { return WaitForSingleObject(process, 0) == WAIT_TIMEOUT ? 1 : 0; }))
        << "the host still runs";
    EXPECT_EQ(e2etest::ExitCodeWithin(process, 0), 0u);
    CloseHandle(process);
}

// Four clients at once with no host running: COM may start a host for each;
// none is left once they have gone: with a short idle time, and with none at
// all (the hosts beside the first end once they have nobody to serve, the
// first when its last client has gone, or 20 s after its start if it never
// got one).
TEST_F(HostOverCom, FourClientsAtOnceLeaveNoHostBehind) {
    using namespace lifetime;
    for (const char* idle : {"--idle-exit 3", "--idle-exit 0"}) {
        SCOPED_TRACE(idle);
        SetHostArgs(idle);
        // The host of the case before may still be on its way out.
        ASSERT_TRUE(Within(20, [] { return e2etest::HostProcesses().empty(); }));
        std::vector<HANDLE> clients;
        for (int i = 0; i < 4; ++i) {
            clients.push_back(e2etest::StartBeside(kClient, "list"));
            ASSERT_NE(clients.back(), nullptr);
        }
        std::size_t most = 0;
        for (HANDLE c : clients) {
            while (WaitForSingleObject(c, 50) == WAIT_TIMEOUT)
                most = std::max(most, e2etest::HostProcesses().size());
            DWORD code = 0;
            GetExitCodeProcess(c, &code);
            EXPECT_EQ(code, 3u) << "a client read no groups";
            CloseHandle(c);
        }
        std::printf("%s: hosts running at once: %zu\n", idle, most);
        EXPECT_TRUE(Within(40, [] { return e2etest::HostProcesses().empty(); }))
            << e2etest::HostProcesses().size() << " host(s) left behind";
    }
}

// The end of the session during an export: the export under way is written
// whole and answered, another client's later call is refused as the host
// stops, and the host ends with 0. A second notice gives the file up: the
// older file stays, no temporary is left.
TEST_F(HostOverCom, AStopDuringAnExportAnswersItInOrderAndASecondGivesItUp) {
    using namespace lifetime;
    store_ = Path("длинный.sqlite");
    hostapp::test::MakeSmallStore(store_, hostapp::test::LongTrack(kLongDay, kCaughtPoints, 1));
    SetHostArgs("");
    const std::string out = Path("треки");
    std::filesystem::create_directory(PathOf(out));
    const std::string older = "старый файл\n";

    for (const int notices : {1, 2}) {
        SCOPED_TRACE(notices == 1 ? "one notice" : "two notices");
        const std::string target = out + "\\" + std::to_string(notices) + ".kml";
        {
            std::FILE* f = _wfopen(PathOf(target).c_str(), L"wb");
            ASSERT_NE(f, nullptr);
            std::fputs(older.c_str(), f);
            std::fclose(f);
        }
        ITrassantAutomation* other = NewRawClient();
        ASSERT_NE(other, nullptr);
        LONG groups = 0;
        ASSERT_EQ(other->get_GroupsNum(&groups), S_OK);
        const std::vector<DWORD> hosts = e2etest::HostProcesses();
        ASSERT_EQ(hosts.size(), 1u);
        HANDLE process =
            OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, hosts[0]);
        ASSERT_NE(process, nullptr);
        const HWND window = HostWindow(hosts[0]);
        ASSERT_NE(window, nullptr) << "the host has no window to hear the session's end";

        auto reply =
            ExportOnAThreadOfItsOwn(u"01.04.2010 00:00:00", u"19.04.2010 00:00:00", target);
        std::string temporary;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        while (temporary.empty() && std::chrono::steady_clock::now() < deadline &&
               reply.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
            for (const std::string& name : Names(out))
                if (hostapp::MakerOfTemporary(name)) temporary = name;
        if (temporary.empty()) {
            other->Release();
            CloseHandle(process);
            FAIL() << "no temporary was seen; the export gave " << std::hex << reply.get();
        }

        for (int i = 0; i < notices; ++i) {
            DWORD_PTR answer = 0;
            EXPECT_NE(SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF,
                                          SMTO_BLOCK, 10000, &answer),
                      0);
            EXPECT_EQ(answer, TRUE) << "the host keeps the session from ending";
            // Asked while the first notice holds the host in its stopping
            // state: after a second it may already have gone, and its
            // objects with it. Refused, never served; and only once the
            // export under way has been answered (a slow moment of this
            // process can outlast the rest of the write) may the refusal be
            // that the host has gone.
            if (i == 0) {
                const HRESULT late = other->get_GroupsNum(&groups);
                if (late != CO_E_SERVER_STOPPING) {
                    EXPECT_TRUE(late == RPC_E_DISCONNECTED || late == CO_E_OBJNOTCONNECTED ||
                                late == HRESULT_FROM_WIN32(RPC_S_UNKNOWN_IF) ||
                                late == HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE))
                        << "a call made while the host stops gave " << std::hex << late;
                    EXPECT_EQ(reply.wait_for(std::chrono::seconds(30)), std::future_status::ready)
                        << "the host went before it answered the export";
                }
            }
        }
        const HRESULT exported = reply.get();
        if (notices == 1) {
            EXPECT_EQ(exported, S_OK);
            const std::string text = hostapp::test::ReadFile(target);
            EXPECT_NE(text.rfind("</kml>"), std::string::npos) << "the file is not whole";
        } else {
            EXPECT_EQ(exported, E_ABORT);
            EXPECT_EQ(hostapp::test::ReadFile(target), older);
        }
        EXPECT_EQ(e2etest::ExitCodeWithin(process, 30000), 0u);
        CloseHandle(process);
        other->Release();
        EXPECT_EQ(Names(out).size(), static_cast<std::size_t>(notices))
            << "a temporary or a stray file is left";
        ASSERT_TRUE(e2etest::NoHostRunning());
    }
}

} // namespace
