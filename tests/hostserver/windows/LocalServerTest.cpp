// The host's interface across processes over the system's COM: a local server
// registered per user by /RegServer is started by COM on the first call, the
// type-library marshaller carries every kind of value and the notifications,
// the running object table finds it, and a server that dies is reported, not
// waited for.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/Trassant_tlb.h"
#include "platform/com/Apartment.h"
#include "platform/com/Bstr.h"
#include "platform/com/HResult.h"
#include "tests/hostserver/windows/TestHostIds.h"
#include "tests/support/DispatchStub.h"
#include "tests/support/windows/RegisteredServer.h"

namespace {

using namespace Trassant_tlb;

constexpr char kServer[] = "local_server_helper.exe";

// Waits, with a bound, for a process to end; true when it did.
bool Ends(DWORD pid) {
    HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!p) return true;
    const bool ended = WaitForSingleObject(p, 30000) == WAIT_OBJECT_0;
    CloseHandle(p);
    return ended;
}

// An event sink in the client's apartment: records what reached it.
struct Sink final : testsupport::NoTypeInfo<IDispatch> {
    std::atomic<ULONG> refs{1};
    std::vector<DISPID> got;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IDispatch && riid != DIID_ITrassantAutomationEvents)
            return E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,
                                     EXCEPINFO*, UINT*) override {
        got.push_back(id);
        return S_OK;
    }
};

class LocalServer : public testsupport::RegisteredServerTest<kServer> {
protected:
    void TearDown() override {
        for (ITrassantAutomation* c : clients_)
            c->Release();
        clients_.clear();
        InApartment::TearDown();
        // A server left running would hold the next test's objects.
        for (DWORD pid : servers_)
            if (!Ends(pid))
                if (HANDLE p = OpenProcess(PROCESS_TERMINATE, FALSE, pid)) {
                    TerminateProcess(p, 1);
                    CloseHandle(p);
                }
    }

    ITrassantAutomation* NewClient() {
        ITrassantAutomation* c = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_WindowsTestHost, nullptr, CLSCTX_LOCAL_SERVER,
                                   IID_ITrassantAutomation, reinterpret_cast<void**>(&c)),
                  S_OK);
        if (!c) return nullptr;
        clients_.push_back(c);
        LONG pid = 0;
        if (SUCCEEDED(c->get_CarFlags(&pid))) servers_.push_back(static_cast<DWORD>(pid));
        return c;
    }

    std::vector<ITrassantAutomation*> clients_;
    std::vector<DWORD> servers_;
};

TEST_F(LocalServer, ComStartsItOnTheFirstCallAndCarriesEveryKindOfValue) {
    IUnknown* running = nullptr;
    EXPECT_EQ(GetActiveObject(CLSID_WindowsTestHost, nullptr, &running), MK_E_UNAVAILABLE);

    ITrassantAutomation* c = NewClient();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(servers_.size(), 1u);
    EXPECT_NE(servers_[0], GetCurrentProcessId()) << "the server is a process of its own";

    LONG groups = 0;
    EXPECT_EQ(c->get_GroupsNum(&groups), S_OK);
    EXPECT_EQ(groups, kTestGroupsNum);
    double latitude = 0;
    EXPECT_EQ(c->get_CarLatitude(&latitude), S_OK);
    EXPECT_EQ(latitude, kTestLatitude);
    BSTR number = nullptr;
    EXPECT_EQ(c->get_CarNumber(&number), kTestHostFailure);
    SysFreeString(number);

    // Texts come back unit for unit: Cyrillic, an inner NUL, a lone surrogate.
    const std::u16string text = std::u16string(u"Грузовые перевозки\0№ 3", 22) + char16_t(0xD800);
    TBstr sent(text);
    EXPECT_EQ(c->set_PropertyValue(sent.get()), S_OK);
    TBstr back;
    EXPECT_EQ(c->get_PropertyValue(back.out()), S_OK);
    EXPECT_EQ(back.Text(), text);

    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(c->get_TrackCrdsArray(&v), S_OK);
    ASSERT_EQ(v.vt, VT_BSTR);
    EXPECT_EQ(TextFromBstr(v.bstrVal), u"трек");
    VariantClear(&v);
    EXPECT_EQ(c->get_Counters12Array(&v), S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, -7);
    EXPECT_EQ(c->get_CarModel(&number), E_NOTIMPL);

    // A second client gets an object of its own in the same server.
    ITrassantAutomation* other = NewClient();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(servers_.back(), servers_[0]);
    TBstr otherValue;
    EXPECT_EQ(other->get_PropertyValue(otherValue.out()), S_OK);
    EXPECT_EQ(otherValue.Text(), u"");

    // The running object table finds the running server.
    ASSERT_EQ(GetActiveObject(CLSID_WindowsTestHost, nullptr, &running), S_OK);
    ITrassantAutomation* found = nullptr;
    ASSERT_EQ(running->QueryInterface(IID_ITrassantAutomation, reinterpret_cast<void**>(&found)),
              S_OK);
    running->Release();
    LONG pid = 0;
    EXPECT_EQ(found->get_CarFlags(&pid), S_OK);
    EXPECT_EQ(static_cast<DWORD>(pid), servers_[0]);
    found->Release();
}

TEST_F(LocalServer, NotificationsReachTheClientsApartment) {
    ITrassantAutomation* c = NewClient();
    ASSERT_NE(c, nullptr);
    IConnectionPointContainer* container = nullptr;
    ASSERT_EQ(c->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)),
              S_OK);
    IConnectionPoint* point = nullptr;
    ASSERT_EQ(container->FindConnectionPoint(DIID_ITrassantAutomationEvents, &point), S_OK);
    container->Release();
    Sink sink;
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);

    // During the call: the apartment takes the server's call while it waits.
    EXPECT_EQ(c->HideApplication(), S_OK);
    EXPECT_EQ(sink.got, std::vector<DISPID>{DISPID_OnChangeCarsLists});
    // After the call: it arrives as a message of the apartment's thread.
    EXPECT_EQ(c->ShowApplication(), S_OK);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (sink.got.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        CoProcessPendingMessages();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    EXPECT_EQ(sink.got, (std::vector<DISPID>{DISPID_OnChangeCarsLists, DISPID_OnEndComputing}));

    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
    point->Release();
    EXPECT_EQ(sink.refs, 1u) << "the server let the sink go";
}

TEST_F(LocalServer, AServerThatDiesInACallIsReportedNotWaitedFor) {
    ITrassantAutomation* c = NewClient();
    ASSERT_NE(c, nullptr);
    TBstr none;
    const HRESULT hr = c->ExportDataToFile(none.get(), 3, 0);
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    LONG groups = 0;
    EXPECT_TRUE(FAILED(c->get_GroupsNum(&groups)));
    EXPECT_TRUE(Ends(servers_[0]));
}

TEST_F(LocalServer, TheServerEndsWhenItsLastClientHasGone) {
    ITrassantAutomation* c = NewClient();
    ASSERT_NE(c, nullptr);
    const DWORD pid = servers_[0];
    for (ITrassantAutomation* client : clients_)
        client->Release();
    clients_.clear();
    EXPECT_TRUE(Ends(pid)) << "the server outlived its clients";
}

} // namespace
