// The Windows tests' local server: ITrassantAutomation served by the system's
// COM under CLSID_WindowsTestHost, registered per user by /RegServer.
//
//   PropertyValue (rw)      keeps the text it was given, for its client alone
//   GroupsNum               kTestGroupsNum
//   CarLatitude             kTestLatitude
//   CarNumber               kTestHostFailure
//   CarFlags                the server's process id
//   TrackCrdsArray, Counters12Array: a text, a long
//   HideApplication()       OnChangeCarsLists during the call, before the reply
//   ShowApplication()       OnEndComputing from another thread, after the reply
//   ExportDataToFile(_, code, _)  the process ends with code during the call
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "host/TrassantNotImpl.h"
#include "hostserver/windows/TrassantLocalServer.h"
#include "platform/com/Bstr.h"
#include "platform/com/HResult.h"
#include "platform/com/windows/ComObject.h"
#include "platform/win/Files.h"
#include "tests/hostserver/windows/TestHostIds.h"
#include "tests/support/DispatchStub.h"

namespace {

Trassant_tlb::TrassantLocalServer* gServer = nullptr;

using TestHostObject = TComObject<Trassant_tlb::TrassantAutomationNotImpl, IID_IDispatch,
                                  Trassant_tlb::IID_ITrassantAutomation>;

class TestHost final : public testsupport::NoDispatch<TestHostObject> {
public:
    HRESULT STDMETHODCALLTYPE get_PropertyValue(BSTR* v) override {
        *v = BstrFromText(value_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE set_PropertyValue(BSTR v) override {
        value_ = TextFromBstr(v);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_GroupsNum(LONG* v) override {
        *v = kTestGroupsNum;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CarLatitude(double* v) override {
        *v = kTestLatitude;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CarNumber(BSTR* v) override {
        *v = nullptr;
        return kTestHostFailure;
    }
    HRESULT STDMETHODCALLTYPE get_CarFlags(LONG* v) override {
        *v = static_cast<LONG>(GetCurrentProcessId());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_TrackCrdsArray(VARIANT* v) override {
        v->vt = VT_BSTR;
        v->bstrVal = BstrFromText(u"трек");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Counters12Array(VARIANT* v) override {
        v->vt = VT_I4;
        v->lVal = -7;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE HideApplication() override {
        gServer->Notify(Trassant_tlb::DISPID_OnChangeCarsLists);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ShowApplication() override {
        std::thread([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            gServer->Notify(Trassant_tlb::DISPID_OnEndComputing);
        }).detach();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ExportDataToFile(BSTR, LONG code, LONG) override {
        ExitProcess(static_cast<UINT>(code));
    }

private:
    ~TestHost() = default;

    std::u16string value_;
};

} // namespace

int main(int argc, char** argv) {
    const std::string program = GetModuleFileName();
    if (argc > 1 && Trassant_tlb::IsServerSwitch(argv[1], "RegServer"))
        return SUCCEEDED(Trassant_tlb::RegisterTrassantServer(program, CLSID_WindowsTestHost)) ? 0 : 1;
    if (argc > 1 && Trassant_tlb::IsServerSwitch(argv[1], "UnregServer"))
        return SUCCEEDED(Trassant_tlb::UnregisterTrassantServer(program, CLSID_WindowsTestHost)) ? 0
                                                                                                 : 1;
    const bool embedded = argc > 1 && Trassant_tlb::IsServerSwitch(argv[1], "Embedding");
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
    {
        Trassant_tlb::TrassantLocalServer server([] { return new TestHost; },
                                                 CLSID_WindowsTestHost, embedded);
        gServer = &server;
        if (FAILED(server.Start())) return 1;
        server.Run();
        gServer = nullptr;
    }
    CoUninitialize();
    return 0;
}
