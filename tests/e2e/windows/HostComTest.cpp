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
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "host/Trassant_ocx.h"
#include "hostapp/FleetStore.h"
#include "hostapp/TimeText.h"
#include "hostapp/TrackWriters.h"
#include "hostapp/TrassantHost.h"
#include "platform/com/Apartment.h"
#include "platform/com/Bstr.h"
#include "platform/com/HResult.h"
#include "platform/rtl/Strings.h"
#include "platform/win/MessageBox.h"
#include "tests/e2e/windows/HostGone.h"
#include "tests/hostapp/HostFixtures.h"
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
            hr = c->StartComputing(group.get(), 1234, b.get(), e.get(), channel.get(), 0);
            if (SUCCEEDED(hr) && !WaitForComputing([&] { return ended ? 0 : 1; })) hr = E_FAIL;
            if (SUCCEEDED(hr))
                hr = c->ExportTrackToFile(file.get(), 0, nullptr, nullptr, 0, 0, 0, 0, 0, 0);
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

TEST_F(HostOverCom, AHostThatDiesInACallIsReportedAndTheComponentGoesOn) {
    SetHostArgs("--exit-after 2");
    TObjectPtr<TTrassantAutomation> c(new TTrassantAutomation(nullptr));
    EXPECT_EQ(c->get_GroupsNum(), 3);
    // The second call gets no reply: the host is gone, the read is reported and
    // answered No, and the read returns the empty value.
    EXPECT_EQ(c->get_GroupsNum(), 0);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].find("get_GroupsNum"), std::string::npos) << boxes_[0];
    EXPECT_EQ(c->set_GroupIndex(1) < 0, true) << "a write to a host that is gone fails";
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

} // namespace
