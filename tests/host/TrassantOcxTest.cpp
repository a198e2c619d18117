// TTrassantAutomation against an in-process fake host: the failed-call report
// of the reads, the unchecked writes and methods, connecting by connect kind,
// events and the lifecycle.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/FailedCallReport.h"
#include "host/HostGone.h"
#include "host/Trassant_ocx.h"
#include "platform/com/Activation.h"
#include "platform/com/Apartment.h"
#include "platform/com/Guid.h"
#include "platform/com/OleErrors.h"
#include "platform/com/Variant.h"
#include "tests/host/FakeTrassantHost.h"
#include "tests/support/AnsweredBoxes.h"

namespace {

using namespace Trassant_tlb;
using fake::FakeHost;

constexpr char kAnswers[] = "\nPress [Y]es to terminate,[N]o to continue and [C]ancel to Debug";
constexpr UINT kBoxType = MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON1 | MB_TASKMODAL;

// Calls the read wrapper named `entry` and gives its value as text, freeing
// what the caller owns.
std::string callRead(TTrassantAutomation& c, const std::string& entry) {
    struct Show {
        static std::string of(LONG v) { return std::to_string(v); }
        static std::string of(DOUBLE v) { return "double:" + std::to_string(v); }
        static std::string of(BSTR v) {
            std::string s = v ? "bstr:" + ToUtf8(TextFromBstr(v)) : "bstr:null";
            SysFreeString(v);
            return s;
        }
        static std::string of(VARIANT v) {
            std::string s =
                "vt" + std::to_string(v.vt) + (v.vt == VT_I4 ? ":" + std::to_string(v.lVal) : "");
            VariantClear(&v);
            return s;
        }
    };
#define TRASSANT_PROP_RO(number, name, type)                                                       \
    if (entry == "get_" #name) return Show::of(c.get_##name());
#define TRASSANT_PROP_RW(number, name, type) TRASSANT_PROP_RO(number, name, type)
#include "host/Trassant_tlb.def"
    ADD_FAILURE() << "no read entry " << entry;
    return {};
}

// Every test runs in its own apartment, with the fake registered as the
// class's in-process factory and every box answered by the test.
class OcxTest : public ::testing::Test, public testsupport::AnsweredBoxes {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        host = new FakeHost;
        ASSERT_EQ(CoRegisterClassFactory(
                      CLSID_TrassantAutomation,
                      [this](REFIID riid, void** ppv) {
                          ++created;
                          return host->QueryInterface(riid, ppv);
                      },
                      &factoryCookie),
                  S_OK);
    }
    void TearDown() override {
        if (factoryCookie) CoRevokeClassFactory(factoryCookie);
        host->Release();
        CoUninitialize();
    }
    TTrassantAutomation* make() { return new TTrassantAutomation(nullptr); }

    FakeHost* host = nullptr;
    DWORD factoryCookie = 0;
    int created = 0;
};

struct ReadRow {
    const char* entry;
    int line;
    HRESULT hr;
    int answer;
    bool hostLeavesValue;
    const char* expression; // what the report quotes
    const char* returned;   // what the read returns (null: it raises)
};

// The report a reader sees: the system's text for the code (Windows's own on
// Windows, the layer's table on Linux: platform/win's tests hold those texts),
// or the code in hex and decimal when the system has none.
std::string Report(HRESULT hr, const std::string& expression, int line) {
    const std::string text = SysErrorMessage(hr);
    const std::string at = " @ Trassant_OCX/" + std::to_string(line);
    if (!text.empty()) return "'" + expression + "': " + text + at;
    char code[64];
    std::snprintf(code, sizeof code, "%lX (%ld)",
                  static_cast<unsigned long>(static_cast<std::uint32_t>(hr)), static_cast<long>(hr));
    return "(" + expression + ") Error: " + code + at;
}

// The thirteen lines the system's reports are known by, plus a double and a
// VARIANT read; each HRESULT shows its system text or, for a code without
// one, the hex and decimal form.
const ReadRow kReadRows[] = {
    {"get_CurrentVersion", 320, E_FAIL, IDNO, false, "GetDefaultInterface()->get_CurrentVersion((BSTR*)&Value)",
     "bstr:null"},
    {"get_GroupsNum", 327, MakeHResult(0x80041234), IDNO, true, "GetDefaultInterface()->get_GroupsNum((long*)&Value)",
     "17"},
    {"get_GroupIndex", 334, E_FAIL, IDYES, true, "GetDefaultInterface()->get_GroupIndex((long*)&Value)",
     nullptr},
    // A host that is gone: nothing to go on with, whatever the answer.
    {"get_GroupCarsNum", 346, RPC_E_DISCONNECTED, IDCANCEL, false, "GetDefaultInterface()->get_GroupCarsNum((long*)&Value)",
     nullptr},
    {"get_CarIndex", 353, E_NOTIMPL, IDNO, false, "GetDefaultInterface()->get_CarIndex((long*)&Value)",
     "0"},
    {"get_GroupName", 365, E_FAIL, IDNO, true, "GetDefaultInterface()->get_GroupName((BSTR*)&Value)",
     "bstr:остаток"},
    {"get_GroupFileName", 606, RPC_E_SERVER_UNAVAILABLE, IDYES, true, "GetDefaultInterface()->get_GroupFileName((BSTR*)&Value)",
     nullptr},
    {"get_ComputingBusy", 613, RPC_E_TIMEOUT, IDNO, true, "GetDefaultInterface()->get_ComputingBusy((long*)&Value)",
     "17"},
    {"get_ComputingPercents", 620, MakeHResult(0x80041234), IDCANCEL, true, "GetDefaultInterface()->get_ComputingPercents((long*)&Value)",
     "17"},
    {"get_TripsNum", 634, E_INVALIDARG, IDYES, false, "GetDefaultInterface()->get_TripsNum((long*)&Value)",
     nullptr},
    {"get_CarRoute", 1200, E_FAIL, IDCANCEL, false, "GetDefaultInterface()->get_CarRoute((BSTR*)&Value)",
     "bstr:null"},
    {"get_CarDrivers", 1207, E_OUTOFMEMORY, IDNO, true, "GetDefaultInterface()->get_CarDrivers((BSTR*)&Value)",
     "bstr:остаток"},
    {"get_TripRouteName", 1668, E_UNEXPECTED, IDYES, true, "GetDefaultInterface()->get_TripRouteName((BSTR*)&Value)",
     nullptr},
    {"get_TripDistance", 758, E_FAIL, IDNO, true, "GetDefaultInterface()->get_TripDistance((double*)&Value)",
     "double:2.500000"},
    {"get_TrackCrdsArray", 1451, E_FAIL, IDNO, false, "GetDefaultInterface()->get_TrackCrdsArray((VARIANT*)&Value)",
     "vt0"},
};

TEST_F(OcxTest, FailingReadsShowTheReportAndFollowTheAnswer) {
    for (const ReadRow& row : kReadRows) {
        SCOPED_TRACE(row.entry);
        boxes.clear();
        host->results = {{row.entry, row.hr}};
        host->leaveValues = row.hostLeavesValue;
        answer = row.answer;
        TObjectPtr<TTrassantAutomation> c(make());
        if (row.returned) {
            EXPECT_EQ(callRead(*c, row.entry), row.returned);
        } else {
            try {
                callRead(*c, row.entry);
                ADD_FAILURE() << "Yes (or a host gone) must raise";
            } catch (const EOleException& e) {
                EXPECT_EQ(std::string(e.what()), Report(row.hr, row.expression, row.line));
                EXPECT_EQ(e.ErrorCode(), row.hr);
                EXPECT_EQ(e.Source(), "Trassant_OCX");
                EXPECT_EQ(e.HelpFile(), "");
                EXPECT_EQ(e.HelpContext(), 0);
            }
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, Report(row.hr, row.expression, row.line) + kAnswers);
        EXPECT_EQ(boxes[0].caption, "HRCHECK: ");
        EXPECT_EQ(boxes[0].type, kBoxType);
        EXPECT_NE(boxes[0].text.find("/" + std::to_string(row.line) + "\n"), std::string::npos);
        EXPECT_EQ(host->log.back(), row.entry) << "the wrapper called another entry";
    }
}

TEST_F(OcxTest, SucceedingReadsShowNothing) {
    host->results = {{"get_GroupsNum", S_OK}, {"get_GroupName", S_FALSE}};
    TObjectPtr<TTrassantAutomation> c(make());
    EXPECT_EQ(c->get_GroupsNum(), fake::kLong);
    BSTR name = c->get_GroupName();
    EXPECT_EQ(TextFromBstr(name), fake::kText);
    SysFreeString(name);
    VARIANT v = c->get_Counters12Array();
    EXPECT_EQ(v.vt, VT_I4);
    VariantClear(&v);
    EXPECT_TRUE(boxes.empty());
}

// A host that is still there and fails a write or a method: the status goes
// back to the caller, and nobody is asked.
TEST_F(OcxTest, WritesAndMethodsReturnTheirHResultSilently) {
    host->results = {{"set_GroupIndex", E_FAIL}, {"StartComputing", RPC_E_TIMEOUT}};
    TObjectPtr<TTrassantAutomation> c(make());
    EXPECT_EQ(c->set_GroupIndex(5), E_FAIL);
    EXPECT_EQ(c->set_TripIndex(2), S_OK);
    TBstr device(u"1001"), begin(u"01.02.2024 00:00:00"), end(u"08.02.2024 00:00:00"), extra(u"");
    EXPECT_EQ(c->StartComputing(device.get(), 1, begin.get(), end.get(), extra.get(), 0),
              RPC_E_TIMEOUT);
    EXPECT_EQ(c->WaitForInitializing(), S_OK);
    EXPECT_TRUE(boxes.empty());
    const std::vector<std::string> expected = {
        "set_GroupIndex(5)", "set_TripIndex(2)",
        "StartComputing(1001,1,01.02.2024 00:00:00,08.02.2024 00:00:00,,0)",
        "WaitForInitializing()"};
    EXPECT_EQ(host->log, expected);
}

// A host that is gone (its process ended, its connection broke) fails every
// later call the same way: whichever call fails first, a read, a write or a
// method, the report comes once, quoting that call; answered No, that call
// raises EHostGone (there is nothing to go on with), and so does every later
// call that fails because the host is gone, without a box. A host still there
// that fails a read is asked about at each failure.
TEST_F(OcxTest, AHostThatIsGoneIsAskedAboutOnce) {
    const HRESULT gone[] = {RPC_E_SERVER_UNAVAILABLE, RPC_E_CALL_FAILED, RPC_E_DISCONNECTED,
                            MakeHResult(0x800401FD)}; // the object no longer connected
    struct First {
        const char* entry;
        std::function<HRESULT(TTrassantAutomation&)> call;
        const char* expression;
        int line;
    };
    const First firsts[] = {
        {"get_ComputingBusy", [](auto& c) {
             c.get_ComputingBusy();
             return S_OK;
         },
         "GetDefaultInterface()->get_ComputingBusy((long*)&Value)", 613},
        {"set_TripIndex", [](auto& c) { return c.set_TripIndex(3); },
         "GetDefaultInterface()->set_TripIndex(Value)", CallReportLine(63)},
        {"ExportTrackToFile",
         [](auto& c) {
             TBstr name(u"/нет/файла.plt"), empty(u"");
             return c.ExportTrackToFile(name.get(), 1, empty.get(), empty.get(), 0, 0, -1, 0, 1, 1);
         },
         "GetDefaultInterface()->ExportTrackToFile(p1, p2, p3, p4, p5, p6, p7, p8, p9, p10)",
         CallReportLine(130)},
    };
    answer = IDNO;
    for (const HRESULT hr : gone)
        for (const First& first : firsts) {
            SCOPED_TRACE(testing::Message() << std::hex << static_cast<std::uint32_t>(hr) << " "
                                            << first.entry);
            boxes.clear();
            host->results = {{"get_ComputingBusy", hr}, {"set_TripIndex", hr},
                             {"ExportTrackToFile", hr}, {"get_TripsNum", hr},
                             {"SetCarIndexByDevice", hr}};
            TObjectPtr<TTrassantAutomation> c(make());
            try {
                first.call(*c);
                ADD_FAILURE() << "answered No, the call went on";
            } catch (const EHostGone& e) {
                EXPECT_EQ(std::string(e.what()), Report(hr, first.expression, first.line));
            }
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, Report(hr, first.expression, first.line) + kAnswers);
            EXPECT_EQ(boxes[0].caption, "HRCHECK: ");
            // Asked once: what fails after that because the host is gone ends the work.
            for (const auto& later : std::vector<std::function<void()>>{
                     [&] { c->get_TripsNum(); }, [&] { c->SetCarIndexByDevice(1234); },
                     [&] { first.call(*c); }}) {
                try {
                    later();
                    ADD_FAILURE() << "a later call went on";
                } catch (const EHostGone& e) {
                    EXPECT_EQ(e.ErrorCode(), hr);
                    EXPECT_EQ(e.Source(), "Trassant_OCX");
                }
            }
            EXPECT_EQ(boxes.size(), 1u) << "asked again";
            // A call that succeeds still serves.
            EXPECT_EQ(c->get_GroupsNum(), fake::kLong);
        }

    // A host still there that fails its reads: a report at each.
    boxes.clear();
    host->results = {{"get_ComputingBusy", E_FAIL}, {"get_TripsNum", RPC_E_TIMEOUT}};
    TObjectPtr<TTrassantAutomation> c(make());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(c->get_ComputingBusy(), fake::kLong);
        EXPECT_EQ(c->get_TripsNum(), fake::kLong);
    }
    EXPECT_EQ(boxes.size(), 4u);
    // Answered Yes, the one report of a host gone raises as any report does.
    boxes.clear();
    answer = IDYES;
    host->results = {{"StartComputing", RPC_E_DISCONNECTED}};
    TObjectPtr<TTrassantAutomation> d(make());
    TBstr text(u"x");
    EXPECT_THROW(d->StartComputing(text.get(), 1, text.get(), text.get(), text.get(), 0),
                 EOleException);
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(OcxTest, ConstructionDoesNotContactTheHostTheFirstCallDoes) {
    const ULONG refs = host->Refs();
    TObjectPtr<TTrassantAutomation> c(make());
    EXPECT_EQ(created, 0);
    EXPECT_EQ(host->Refs(), refs);
    EXPECT_TRUE(host->log.empty());
    c->get_GroupsNum();
    EXPECT_EQ(created, 1);
}

TEST_F(OcxTest, ConnectKinds) {
    // Another object registered as running: RunningOrNew attaches to it,
    // NewInstance makes a new one from the class anyway.
    FakeHost* running = new FakeHost;
    DWORD reg = 0;
    ASSERT_EQ(RegisterActiveObject(static_cast<ITrassantAutomation*>(running),
                                   CLSID_TrassantAutomation, ACTIVEOBJECT_STRONG, &reg),
              S_OK);
    {
        TObjectPtr<TTrassantAutomation> c(make());
        EXPECT_EQ(c->ConnectKind(), ckRunningOrNew);
        EXPECT_FALSE(c->AutoConnect());
        EXPECT_TRUE(c->RemoteMachineName().empty());
        c->get_GroupsNum();
        EXPECT_EQ(created, 0);
        EXPECT_EQ(running->log, std::vector<std::string>{"get_GroupsNum"});
    }
    {
        TObjectPtr<TTrassantAutomation> c(make());
        c->SetConnectKind(ckNewInstance);
        c->get_GroupsNum();
        EXPECT_EQ(created, 1);
        EXPECT_EQ(host->log, std::vector<std::string>{"get_GroupsNum"});
    }
    {
        TObjectPtr<TTrassantAutomation> c(make());
        c->SetConnectKind(ckRunningInstance);
        c->get_GroupsNum();
        EXPECT_EQ(running->log.size(), 2u);
    }
    RevokeActiveObject(reg, nullptr);
    running->Release();

    // Nothing running: RunningOrNew creates, RunningInstance fails.
    {
        TObjectPtr<TTrassantAutomation> c(make());
        c->get_GroupsNum();
        EXPECT_EQ(created, 2);
    }
    {
        TObjectPtr<TTrassantAutomation> c(make());
        c->SetConnectKind(ckRunningInstance);
        try {
            c->get_GroupsNum();
            ADD_FAILURE() << "no running object must raise";
        } catch (const EOleSysError& e) {
            EXPECT_TRUE(FAILED(e.ErrorCode()));
            EXPECT_NE(std::string(e.what()).find("{B3E2A9D4-71C5-4E6F-8A2B-5C9D0E1F2A37}"),
                      std::string::npos)
                << e.what();
        }
        EXPECT_EQ(created, 2);
    }
    {
        TObjectPtr<TTrassantAutomation> c(make());
        c->SetConnectKind(ckRemote);
        c->SetRemoteMachineName(u"dispatch-2");
        try {
            c->Connect();
            ADD_FAILURE() << "a remote machine must raise";
        } catch (const EOleSysError& e) {
            EXPECT_EQ(
                std::string(e.what()),
                "Подключение к серверу автоматизации на другом компьютере не поддерживается.");
        }
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(OcxTest, HostThatCannotBeCreatedRaisesWithTheClassId) {
    CoRevokeClassFactory(factoryCookie);
    factoryCookie = 0;
    ASSERT_EQ(CoRegisterClassFactory(
                  CLSID_TrassantAutomation,
                  [](REFIID, void** ppv) {
                      *ppv = nullptr;
                      return CO_E_SERVER_EXEC_FAILURE;
                  },
                  &factoryCookie),
              S_OK);
    TObjectPtr<TTrassantAutomation> c(make());
    try {
        c->get_GroupsNum();
        ADD_FAILURE() << "must raise";
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.ErrorCode(), CO_E_SERVER_EXEC_FAILURE);
        // The system's text for the code, or the code when it has none.
        std::string text = SysErrorMessage(CO_E_SERVER_EXEC_FAILURE);
        if (text.empty()) text = "Ошибка OLE 80080005";
        EXPECT_EQ(std::string(e.what()),
                  text + ", ClassID: " + GuidToString(CLSID_TrassantAutomation));
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(OcxTest, RefusedInterfaceIsReportedAndNoCallGoesThroughNothing) {
    host->refuseAutomation = true;
    const std::string report =
        Report(E_NOINTERFACE, "src->QueryInterface(GetIID(), (LPVOID*)(&intf))", 250);
    {
        answer = IDNO;
        TObjectPtr<TTrassantAutomation> c(make());
        try {
            c->get_GroupsNum();
            ADD_FAILURE() << "a read without an interface must raise";
        } catch (const EOleException&) {
            ADD_FAILURE() << "No must not raise the report's exception";
        } catch (const EOleSysError& e) {
            EXPECT_EQ(e.ErrorCode(), E_NOINTERFACE);
            EXPECT_NE(std::string(e.what()).find("ITrassantAutomation"), std::string::npos);
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, report + kAnswers);
        EXPECT_EQ(c->EventsConnection(), 0u);
        // A write raises the same way instead of calling through nothing.
        EXPECT_THROW(c->set_GroupIndex(1), EOleSysError);
    }
    {
        boxes.clear();
        answer = IDYES;
        TObjectPtr<TTrassantAutomation> c(make());
        try {
            c->get_GroupsNum();
            ADD_FAILURE() << "Yes must raise";
        } catch (const EOleException& e) {
            EXPECT_EQ(std::string(e.what()), report);
            EXPECT_EQ(e.ErrorCode(), E_NOINTERFACE);
        }
        EXPECT_EQ(boxes.size(), 1u);
    }
    EXPECT_TRUE(host->log.empty());
}

// The host refuses its IUnknown once the component is subscribed (GetDunk's
// request, when Disconnect unsubscribes). Destruction runs in TObject::Free,
// from an owner's or a TObjectPtr's destructor: whatever the answer to the
// report, nothing may escape, and the host's reference is let go.
TEST_F(OcxTest, RefusedIUnknownAtDestructionIsReportedAndTheHostIsReleased) {
    const std::string report =
        Report(E_NOINTERFACE, "src->QueryInterface(GetIID(), (LPVOID*)(&intf))", 300);
    enum How { ByPointer, ByOwner, ByFree };
    struct Row {
        How how;
        int answer;
    } rows[] = {{ByPointer, IDYES}, {ByOwner, IDYES}, {ByFree, IDYES}, {ByPointer, IDNO}};
    const ULONG refs = host->Refs();
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "how " << row.how << ", answer " << row.answer);
        boxes.clear();
        host->refuseUnknown = false;
        answer = row.answer;
        int fired = 0;
        auto connect = [&](TTrassantAutomation* c) {
            c->SetOnCloseServer([&](TObject*) { ++fired; });
            c->Connect();
            EXPECT_NE(c->EventsConnection(), 0u);
            EXPECT_GT(host->Refs(), refs);
            host->refuseUnknown = true;
        };
        switch (row.how) {
        case ByPointer: {
            TObjectPtr<TTrassantAutomation> c(make());
            connect(c.get());
            break;
        }
        case ByOwner: {
            TComponent owner(nullptr);
            connect(new TTrassantAutomation(&owner));
            break;
        }
        case ByFree: {
            TTrassantAutomation* c = make();
            connect(c);
            TObject::Free(c);
            break;
        }
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, report + kAnswers);
        EXPECT_EQ(boxes[0].type, kBoxType);
        EXPECT_EQ(host->Refs(), refs) << "the component kept the host";
        // The point still holds the sink it could not be told to drop; the
        // sink is detached and a notification reaches nothing.
        host->Point().Fire(203);
        EXPECT_EQ(fired, 0);
        host->Point().UnadviseAll();
    }
}

// Disconnect called by the program: Yes raises the report's exception, and the
// host is let go of all the same.
TEST_F(OcxTest, RefusedIUnknownAtDisconnectRaisesOnYesAndReleasesTheHost) {
    const ULONG refs = host->Refs();
    answer = IDYES;
    TObjectPtr<TTrassantAutomation> c(make());
    c->Connect();
    host->refuseUnknown = true;
    try {
        c->Disconnect();
        ADD_FAILURE() << "Yes must raise";
    } catch (const EOleException& e) {
        EXPECT_EQ(e.ErrorCode(), E_NOINTERFACE);
        EXPECT_EQ(e.Source(), "Trassant_OCX");
    }
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(host->Refs(), refs);
    c->Disconnect(); // nothing held any more: no second report
    EXPECT_EQ(boxes.size(), 1u);
    host->Point().UnadviseAll();
}

TEST_F(OcxTest, ConnectAndDisconnectAreIdempotent) {
    TObjectPtr<TTrassantAutomation> c(make());
    const ULONG refs = host->Refs();
    c->Disconnect(); // nothing held: nothing happens
    EXPECT_EQ(created, 0);
    c->Connect();
    EXPECT_EQ(created, 1);
    EXPECT_EQ(host->Point().SinkCount(), 1u);
    EXPECT_NE(c->EventsConnection(), 0u);
    c->Connect(); // held already
    EXPECT_EQ(created, 1);
    EXPECT_EQ(host->Point().SinkCount(), 1u);
    c->Disconnect();
    EXPECT_EQ(host->Point().SinkCount(), 0u);
    EXPECT_EQ(c->EventsConnection(), 0u);
    EXPECT_EQ(host->Refs(), refs) << "Disconnect must release every reference it took";
    c->Disconnect();
    c->get_GroupsNum(); // the next call connects again
    EXPECT_EQ(created, 2);
    EXPECT_EQ(host->Point().SinkCount(), 1u);
}

TEST_F(OcxTest, HostWithoutConnectionPointStillServes) {
    host->offerEvents = false;
    TObjectPtr<TTrassantAutomation> c(make());
    EXPECT_EQ(c->get_GroupsNum(), fake::kLong);
    EXPECT_EQ(c->EventsConnection(), 0u);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(OcxTest, ConnectToAdoptsTheGivenInterfaceAndSubscribes) {
    FakeHost* other = new FakeHost;
    ITrassantAutomationPtr given(static_cast<ITrassantAutomation*>(other)); // adopts our reference
    TObjectPtr<TTrassantAutomation> c(make());
    c->ConnectTo(given);
    EXPECT_EQ(other->Refs(), 2u) << "ours and the component's";
    EXPECT_EQ(other->Point().SinkCount(), 1u);
    EXPECT_EQ(c->get_GroupsNum(), fake::kLong);
    EXPECT_EQ(other->log, std::vector<std::string>{"get_GroupsNum"});
    EXPECT_EQ(created, 0);
    c->Disconnect();
    EXPECT_EQ(other->Point().SinkCount(), 0u);
    EXPECT_EQ(other->Refs(), 1u);
}

TEST_F(OcxTest, NotificationsFireTheirEventsWithTheComponentAsSender) {
    TObjectPtr<TTrassantAutomation> c(make());
    std::vector<std::string> fired;
    auto record = [&](const char* name) {
        return [&fired, name, comp = c.get()](TObject* sender) {
            EXPECT_EQ(sender, comp);
            fired.push_back(name);
        };
    };
    c->SetOnChangeCarsLists(record("ChangeCarsLists"));
    c->SetOnReceiveOnlineData(record("ReceiveOnlineData"));
    c->SetOnCloseServer(record("CloseServer"));
    c->SetOnChangeParameters(record("ChangeParameters"));
    c->SetOnEndComputing(record("EndComputing"));
    c->Connect();
    for (DISPID id : {201, 202, 203, 204, 205, 200, 206, 0, -1})
        host->Point().Fire(id);
    const std::vector<std::string> expected = {"ChangeCarsLists", "ReceiveOnlineData",
                                               "CloseServer", "ChangeParameters", "EndComputing"};
    EXPECT_EQ(fired, expected);

    // Without handlers the notifications do nothing.
    fired.clear();
    c->SetOnChangeCarsLists(nullptr);
    c->SetOnEndComputing(nullptr);
    host->Point().Fire(201);
    host->Point().Fire(205);
    EXPECT_TRUE(fired.empty());
}

TEST_F(OcxTest, DestructionUnsubscribesAndLateNotificationsReachNothing) {
    TTrassantAutomation* c = make();
    TServerData* record = c->ServerData();
    const int live = record->InstanceCount;
    EXPECT_GE(live, 1);
    int fired = 0;
    c->SetOnEndComputing([&](TObject*) { ++fired; });
    c->Connect();
    host->Point().Fire(205);
    EXPECT_EQ(fired, 1);
    // A notification already on its way holds the sink past the component.
    IDispatch* sink = c->EventDispatch();
    sink->AddRef();
    TObject::Free(c);
    EXPECT_EQ(host->Point().SinkCount(), 0u);
    EXPECT_EQ(record->InstanceCount, live - 1);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_EQ(sink->Invoke(205, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
              S_OK);
    host->Point().Fire(205);
    EXPECT_EQ(fired, 1);
    sink->Release();
}

// The main thread's component and the export worker's live at the same time
// and share one server record.
TEST(OcxThreads, InstancesOnTwoThreadsShareOneCountedRecord) {
    TObjectPtr<TTrassantAutomation> first(new TTrassantAutomation(nullptr));
    TServerData* record = first->ServerData();
    const int before = record->InstanceCount;
    auto churn = [] {
        for (int i = 0; i < 2000; ++i)
            TObject::Free(new TTrassantAutomation(nullptr));
    };
    std::thread worker(churn);
    churn();
    worker.join();
    EXPECT_EQ(record->InstanceCount, before);
}

TEST_F(OcxTest, OwnerDestroysTheComponentWhichUnsubscribes) {
    int fired = 0;
    {
        TComponent owner(nullptr);
        auto* c = new TTrassantAutomation(&owner);
        c->SetOnCloseServer([&](TObject*) { ++fired; });
        c->Connect();
        EXPECT_EQ(host->Point().SinkCount(), 1u);
    }
    EXPECT_EQ(host->Point().SinkCount(), 0u);
    host->Point().Fire(203);
    EXPECT_EQ(fired, 0);
}

} // namespace
