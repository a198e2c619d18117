#include "host/Trassant_ocx.h"

#include "host/FailedCallReport.h"
#include "host/HostGone.h"
#include "host/TrassantActivation.h"
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/com/OleErrors.h"
#include "platform/com/Variant.h"

namespace Trassant_tlb {

namespace {

using UnknownPtr = TComInterface<IUnknown, &IID_IUnknown>;

// The expression text of the two interface requests.
constexpr char kQueryInterfaceText[] = "src->QueryInterface(GetIID(), (LPVOID*)(&intf))";
// Lines of their reports: below 320, where the reads begin, so that every
// report's line names one place.
constexpr int kConnectReportLine = 250;
constexpr int kGetDunkReportLine = 300;

// What a failed read may have received before the caller gives up on it.
void releaseValue(BSTR& v) {
    SysFreeString(v);
    v = nullptr;
}
void releaseValue(VARIANT& v) {
    VariantClear(&v);
}
void releaseValue(LONG&) {}
void releaseValue(DOUBLE&) {}

} // namespace

// The words the report uses for the value types.
#define TRASSANT_WORD_BSTR "BSTR"
#define TRASSANT_WORD_LONG "long"
#define TRASSANT_WORD_DOUBLE "double"
#define TRASSANT_WORD_VARIANT "VARIANT"
// A method's argument names as its expression text quotes them ("p1, p2").
#define TRASSANT_TEXT__(...) #__VA_ARGS__
#define TRASSANT_TEXT_(args) TRASSANT_TEXT__(args)

void StartTrassantAhead() {
    CoStartLocalServerAhead(CLSID_TrassantAutomation);
}

TTrassantAutomation::TTrassantAutomation(TComponent* AOwner) : TOleServer(AOwner) {
    InitServer();
}

TTrassantAutomation::~TTrassantAutomation() {
    // Freed with TObject::Free, BeforeDestruction has disconnected already; a
    // plain delete still must not leave the sink subscribed.
    try {
        Disconnect();
    } catch (...) {
        m_DefaultIntf.Reset();
    }
}

void TTrassantAutomation::InitServerData() {
    static const PServerData record = [] {
        static TServerData data;
        data.ClassID = CLSID_TrassantAutomation;
        data.IntfIID = IID_ITrassantAutomation;
        data.EventIID = DIID_ITrassantAutomationEvents;
        return &data;
    }();
    FServerData = record;
}

ITrassantAutomationPtr& TTrassantAutomation::GetDefaultInterface() {
    if (!m_DefaultIntf) Connect();
    if (!m_DefaultIntf)
        throw EOleSysError(std::string_view("Нет связи с сервером автоматизации: он не предоставил "
                                            "интерфейс ITrassantAutomation."),
                           E_NOINTERFACE);
    return m_DefaultIntf;
}

void TTrassantAutomation::Connect() {
    if (m_DefaultIntf) return;
    // Lets activation hand back a proxy when the host is another process.
    PrepareTrassantActivation(FServerData->ClassID);
    UnknownPtr punk(GetServer());
    UnknownPtr src;
    OleCheck(punk->QueryInterface(IID_IUnknown, reinterpret_cast<LPVOID*>(&src)));
    ITrassantAutomation* intf = nullptr;
    const HRESULT hr =
        src->QueryInterface(ITrassantAutomationPtr::GetIID(), reinterpret_cast<LPVOID*>(&intf));
    ReportFailedCall(hr, kQueryInterfaceText, kTrassantOcxSource, kConnectReportLine);
    if (FAILED(hr) || !intf) return; // answered No: stay without an interface
    m_DefaultIntf.Attach(intf);
    if (FServerData->EventIID != GUID{}) {
        UnknownPtr dunk(GetDunk());
        ConnectEvents(dunk);
    }
}

void TTrassantAutomation::ConnectTo(ITrassantAutomationPtr intf) {
    Disconnect();
    m_DefaultIntf = intf;
    if (m_DefaultIntf && FServerData->EventIID != GUID{}) {
        UnknownPtr dunk(GetDunk());
        ConnectEvents(dunk);
    }
}

void TTrassantAutomation::Disconnect() {
    if (!m_DefaultIntf) return;
    if (EventsConnection() != 0) {
        try {
            UnknownPtr dunk(GetDunk());
            DisconnectEvents(dunk);
        } catch (...) {
            // The host refused its IUnknown and the report was answered Yes:
            // the exception goes on to the caller, but the component lets go
            // of the host all the same.
            m_DefaultIntf.Reset();
            throw;
        }
    }
    m_DefaultIntf.Reset();
}

void TTrassantAutomation::BeforeDestruction() {
    // Runs inside TObject::Free, which owners and TObjectPtr call from their
    // destructors: nothing may escape. Disconnect has let go of the host even
    // when it raises, and a failed unsubscription is of no consequence here,
    // since the base detaches the sink from the component.
    try {
        Disconnect();
    } catch (...) {
    }
    TOleServer::BeforeDestruction();
}

IUnknown* TTrassantAutomation::GetDunk() {
    if (!m_DefaultIntf) return nullptr;
    IUnknown* unk = nullptr;
    const HRESULT hr = m_DefaultIntf->QueryInterface(IID_IUnknown, reinterpret_cast<LPVOID*>(&unk));
    ReportFailedCall(hr, kQueryInterfaceText, kTrassantOcxSource, kGetDunkReportLine);
    return SUCCEEDED(hr) ? unk : nullptr;
}

HRESULT TTrassantAutomation::CheckCall(HRESULT hr, const char* expression, int line, bool read) {
    if (hr >= 0) return hr;
    if (!HostGone(hr)) return read ? ReportFailedCall(hr, expression, kTrassantOcxSource, line) : hr;
    // Every later call would fail as this one did, so going on has nothing
    // to go on with: the question is put once, "terminate" raises as it
    // always does, and "continue" ends the work here without another box,
    // as does any later call that finds the host gone.
    if (!FHostGoneAsked) {
        FHostGoneAsked = true;
        ReportFailedCall(hr, expression, kTrassantOcxSource, line);
    }
    throw EHostGone(FailedCallReportText(hr, expression, kTrassantOcxSource, line), hr,
                    kTrassantOcxSource, "", 0);
}

void TTrassantAutomation::InvokeEvent(DISPID DispID, TVariantArray& /*Params*/) {
    const TNotifyEvent* event = nullptr;
    switch (DispID) {
    case DISPID_OnChangeCarsLists:
        event = &FOnChangeCarsLists;
        break;
    case DISPID_OnReceiveOnlineData:
        event = &FOnReceiveOnlineData;
        break;
    case DISPID_OnCloseServer:
        event = &FOnCloseServer;
        break;
    case DISPID_OnChangeParameters:
        event = &FOnChangeParameters;
        break;
    case DISPID_OnEndComputing:
        event = &FOnEndComputing;
        break;
    default:
        return;
    }
    if (*event) (*event)(this);
}

// The wrappers. A read starts from an empty value (null text, 0, VT_EMPTY),
// which is what it returns when a failure is answered No. When the report is
// answered Yes, whatever the host left in the value is released before the
// exception leaves, since no caller will ever see it.
#define TRASSANT_READ_(number, name, type)                                                         \
    type TTrassantAutomation::get_##name() {                                                       \
        constexpr int line = ReadReportLine(number);                                               \
        static_assert(line >= 320);                                                                \
        type Value{};                                                                              \
        const HRESULT hr = GetDefaultInterface()->get_##name((type*)&Value);                       \
        try {                                                                                      \
            CheckCall(hr,                                                                          \
                      "GetDefaultInterface()->get_" #name "((" TRASSANT_WORD_##type "*)&Value)",   \
                      line, true);                                                                 \
        } catch (...) {                                                                            \
            releaseValue(Value);                                                                   \
            throw;                                                                                 \
        }                                                                                          \
        return Value;                                                                              \
    }
#define TRASSANT_PROP_RO(number, name, type) TRASSANT_READ_(number, name, type)
#define TRASSANT_PROP_RW(number, name, type)                                                       \
    TRASSANT_READ_(number, name, type)                                                             \
    HRESULT TTrassantAutomation::set_##name(type Value) {                                          \
        return CheckCall(GetDefaultInterface()->set_##name(Value),                                 \
                         "GetDefaultInterface()->set_" #name "(Value)", CallReportLine(number),    \
                         false);                                                                   \
    }
#define TRASSANT_METHOD(number, name, arity, params)                                               \
    HRESULT TTrassantAutomation::name(TRASSANT_PARAMS(arity, params)) {                            \
        return CheckCall(GetDefaultInterface()->name(TRASSANT_ARGS(arity)),                        \
                         "GetDefaultInterface()->" #name "(" TRASSANT_TEXT_(TRASSANT_ARGS(arity)) ")", \
                         CallReportLine(number), false);                                           \
    }
#include "host/Trassant_tlb.def"
#undef TRASSANT_READ_

} // namespace Trassant_tlb
