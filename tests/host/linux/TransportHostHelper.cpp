// A small host for the transport tests: serves ITrassantAutomation under the
// bus name of CLSID_TestHost, started by the bus from its .service file.
//
//   PropertyValue (rw)      keeps the text it was given
//   PropertyName            what the last StartComputing received
//   GroupsNum               kTestGroupsNum
//   CarLatitude             kTestLatitude
//   CurrentVersion          S_OK with a null text
//   CarNumber               kTestHostFailure, with the text "частично"
//   CarFlags                the host's process id
//   TrackCrdsArray, Counters12Array, Counters34Array: a text, a long, an error
//   SetCarIndexByDevice(x)  answers x as its HRESULT
//   Sleep(ms)               holds the call for ms (a hung host)
//   ExportDataToFile(_, code, _)  the process exits with code during the call
//   ShowApplication()       Notify(205) from another thread, 100 ms after the reply
//   HideApplication()       Notify(201) during the call, before the reply
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "host/TrassantNotImpl.h"
#include "hostserver/linux/TrassantServer.h"
#include "platform/com/Bstr.h"
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "tests/com/TestHostIds.h"
#include "tests/support/DispatchStub.h"

namespace {

Trassant_tlb::TrassantServer* gServer = nullptr;

std::u16string Text(BSTR b) { return TextFromBstr(b); }

struct TestHost final : testsupport::DispatchStub<Trassant_tlb::TrassantAutomationNotImpl> {
    std::u16string value, lastCall;

    HRESULT get_PropertyValue(BSTR* v) override {
        *v = BstrFromText(value);
        return S_OK;
    }
    HRESULT set_PropertyValue(BSTR v) override {
        value = Text(v);
        return S_OK;
    }
    HRESULT get_PropertyName(BSTR* v) override {
        *v = BstrFromText(lastCall);
        return S_OK;
    }
    HRESULT StartComputing(BSTR p1, LONG p2, BSTR p3, BSTR p4, BSTR p5, LONG p6) override {
        lastCall = Text(p1) + u"|" + FromNumber(p2) + u"|" + Text(p3) + u"|" + Text(p4) + u"|" +
                   Text(p5) + u"|" + FromNumber(p6);
        return S_OK;
    }
    HRESULT get_GroupsNum(LONG* v) override {
        *v = kTestGroupsNum;
        return S_OK;
    }
    HRESULT get_CarLatitude(double* v) override {
        *v = kTestLatitude;
        return S_OK;
    }
    HRESULT get_CurrentVersion(BSTR* v) override {
        *v = nullptr;
        return S_OK;
    }
    HRESULT get_CarNumber(BSTR* v) override {
        *v = BstrFromText(u"частично");
        return kTestHostFailure;
    }
    HRESULT get_CarFlags(LONG* v) override {
        *v = static_cast<LONG>(getpid());
        return S_OK;
    }
    HRESULT get_TrackCrdsArray(VARIANT* v) override {
        v->vt = VT_BSTR;
        v->bstrVal = BstrFromText(u"трек");
        return S_OK;
    }
    HRESULT get_Counters12Array(VARIANT* v) override {
        v->vt = VT_I4;
        v->lVal = -7;
        return S_OK;
    }
    HRESULT get_Counters34Array(VARIANT* v) override {
        v->vt = VT_ERROR;
        v->scode = E_FAIL;
        return S_OK;
    }
    HRESULT SetCarIndexByDevice(LONG x) override { return x; }
    HRESULT Sleep(LONG ms) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return S_OK;
    }
    HRESULT ExportDataToFile(BSTR, LONG code, LONG) override { _exit(code); }
    HRESULT ShowApplication() override {
        // Late enough that the caller is back in its event loop: only the
        // loop's watch on the connection can deliver it.
        std::thread([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            gServer->Notify(Trassant_tlb::DISPID_OnEndComputing);
        }).detach();
        return S_OK;
    }
    HRESULT HideApplication() override {
        gServer->Notify(Trassant_tlb::DISPID_OnChangeCarsLists);
        return S_OK;
    }

    static std::u16string FromNumber(LONG n) {
        const std::string s = std::to_string(n);
        return std::u16string(s.begin(), s.end());
    }
};

} // namespace

int main() {
    static TestHost host;
    Trassant_tlb::TrassantServer server(&host, ClassBusName(CLSID_TestHost));
    gServer = &server;
    const HRESULT hr = server.Start();
    if (hr < 0) {
        std::fprintf(stderr, "test host: cannot serve (%08X)\n", unsigned(hr));
        return 1;
    }
    server.Run();
    return 0;
}
