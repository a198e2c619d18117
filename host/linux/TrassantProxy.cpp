// The client proxy of ITrassantAutomation, expanded from the entry table: each
// entry becomes one bus call of the same name on the calling apartment's
// connection.
#include <atomic>
#include <memory>
#include <mutex>

#include "host/linux/TrassantTransport.h"
#include "host/linux/TrassantWire.h"
#include "platform/com/Activation.h"
#include "platform/com/Apartment.h"
#include "platform/com/ComObject.h"
#include "platform/com/linux/BusCall.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

namespace Trassant_tlb {
namespace {

using combus::BusCall;

// Puts a method's arguments in order.
struct Ins {
    BusCall& call;
    // A fold expression passes each argument to call.In from left to right, so p1 goes first; with
    // no arguments it adds nothing.
    template <class... A> void operator()(A... a) { (call.In(a), ...); }
};

using TrassantProxyObject = TComObject<ITrassantAutomation, IID_IDispatch, IID_ITrassantAutomation>;

// One host object reached over the bus: each entry becomes a bus call through target_, and events_
// keeps a subscription to the host's Notify only while some sink is advised.
class TrassantProxy final : public TrassantProxyObject, public IConnectionPointContainer {
public:
    explicit TrassantProxy(std::unique_ptr<combus::BusTarget> target)
        : target_(std::move(target)),
          events_(static_cast<ITrassantAutomation*>(this), this, DIID_ITrassantAutomationEvents) {
        // hookCtx is the pointer the hooks receive back, because the hooks are captureless lambdas
        // that cannot hold this.
        events_.hookCtx = this;
        // The first Advise subscribes to Notify with OnNotify as the handler, and the hook returns
        // the subscription's result.
        events_.onFirstSink = [](void* self) {
            auto* p = static_cast<TrassantProxy*>(self);
            return p->target_->Subscribe(kTrassantNotify, &TrassantProxy::OnNotify, p);
        };
        // When the last sink unadvises, the subscription is dropped.
        events_.onNoSinks = [](void* self) { static_cast<TrassantProxy*>(self)->target_->Unsubscribe(); };
    }
    TrassantProxy(const TrassantProxy&) = delete;
    TrassantProxy& operator=(const TrassantProxy&) = delete;

    // The connection point container's own IUnknown entries are the object's.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return TrassantProxyObject::QueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return TrassantProxyObject::AddRef(); }
    ULONG Release() override { return TrassantProxyObject::Release(); }

    // The system binds early: there is no late-bound path through the proxy.
    HRESULT GetTypeInfoCount(UINT* pctinfo) override {
        if (!pctinfo) return E_POINTER;
        *pctinfo = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** pp) override {
        if (pp) *pp = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    HRESULT EnumConnectionPoints(IEnumConnectionPoints** pp) override {
        if (pp) *pp = nullptr;
        return E_NOTIMPL;
    }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override {
        // Only the event dispinterface has a point; the caller gets its own reference to events_
        // and releases it.
        if (!ppCP) return E_POINTER;
        *ppCP = nullptr;
        if (riid != DIID_ITrassantAutomationEvents) return CONNECT_E_NOCONNECTION;
        *ppCP = &events_;
        events_.AddRef();
        return S_OK;
    }

// A read sends get_<name> with no arguments and expects a reply of "i" followed by the value's
// signature: "ii" for a LONG, "iaq" for a BSTR, "iv" for a VARIANT.
#define TRASSANT_PROP_RO(number, name, type)                                                      \
    HRESULT get_##name(type* Value) override { return Read("get_" #name, "i" TRASSANT_SIG(type), Value); }
// A write sends the value as its only argument, and its reply carries only the HRESULT ("i").
#define TRASSANT_PROP_RW(number, name, type)                                                      \
    TRASSANT_PROP_RO(number, name, type)                                                          \
    HRESULT set_##name(type Value) override {                                                     \
        BusCall call(*target_, "set_" #name);                                                     \
        call.In(Value);                                                                           \
        return call.Send("i");                                                                    \
    }
// A method's arguments go in declaration order through Ins, and its reply carries only the
// HRESULT.
#define TRASSANT_METHOD(number, name, arity, params)                                              \
    HRESULT name(TRASSANT_PARAMS(arity, params)) override {                                       \
        BusCall call(*target_, #name);                                                            \
        Ins{call}(TRASSANT_ARGS(arity));                                                          \
        return call.Send("i");                                                                    \
    }
#include "host/Trassant_tlb.def"

private:
    // The one interface beyond those TComObject lists; the cast makes the pointer land on the
    // IConnectionPointContainer base.
    void* Other(REFIID riid) override {
        return riid == IID_IConnectionPointContainer ? static_cast<IConnectionPointContainer*>(this)
                                                     : nullptr;
    }
    // Sinks are let go first, then the bus subscription is dropped; Unsubscribe runs even when no
    // sink ever subscribed.
    ~TrassantProxy() override {
        events_.UnadviseAll();
        target_->Unsubscribe();
    }

    // The host's HRESULT comes back with the value it left, even when it is a
    // failure; a transport failure leaves *Value as it was.
    template <class T> HRESULT Read(const char* member, const char* signature, T* Value) {
        // A null out pointer fails before anything goes onto the bus.
        if (!Value) return E_POINTER;
        BusCall call(*target_, member);
        const HRESULT hr = call.Send(signature);
        // Not delivered means the transport failed: hr is then the transport's error and *Value is
        // left untouched.
        if (!call.Delivered()) return hr;
        // A reply that cannot be decoded into *Value takes precedence over the host's HRESULT;
        // otherwise the host's HRESULT is returned, whether success or failure.
        const HRESULT got = call.Out(Value);
        return FAILED(got) ? got : hr;
    }

    // Called from the bus subscription with the dispid the host sent, through hookCtx-style
    // context, and passes it to events_.Fire.
    static void OnNotify(void* self, LONG dispid) {
        static_cast<TrassantProxy*>(self)->events_.Fire(dispid);
    }

    std::unique_ptr<combus::BusTarget> target_;
    TConnectionPoint events_;
};

// Adapts CreateTrassantProxy to the factory signature that CoRegisterBusProxy registers.
HRESULT ProxyFactory(const char* owner, REFIID riid, void** ppv) {
    return CreateTrassantProxy(owner, riid, ppv);
}

} // namespace

// Always the default class id's name, whatever class RegisterTrassantProxy was given.
std::string TrassantBusName() { return ClassBusName(CLSID_TrassantAutomation); }

void RegisterTrassantProxy(REFCLSID clsid) { CoRegisterBusProxy(clsid, &ProxyFactory); }

HRESULT CreateTrassantProxy(const char* busName, REFIID riid, void** ppv) {
    // The pointer check comes first; after it, *ppv is cleared so that every later failure leaves
    // it null.
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!busName || !*busName) return E_INVALIDARG;
    if (!CoIsInitialized()) return CO_E_NOTINITIALIZED;
    std::unique_ptr<combus::BusTarget> target;
    HRESULT hr;
    // A name starting with ':' is a unique connection name and is used directly; any other name is
    // first resolved to its current owner, so the proxy is bound to that one process.
    if (busName[0] == ':') {
        hr = combus::BusTarget::Create(busName, kTrassantObjectPath, kTrassantInterface, &target);
    } else {
        std::string owner;
        if (FAILED(hr = combus::ResolveOwner(busName, &owner))) return hr;
        hr = combus::BusTarget::Create(owner.c_str(), kTrassantObjectPath, kTrassantInterface,
                                       &target);
    }
    if (FAILED(hr)) return hr;
    auto* proxy = new TrassantProxy(std::move(target));
    hr = proxy->QueryInterface(riid, ppv);
    // This Release balances the reference held since construction: the caller keeps only what
    // QueryInterface gave it, and a failed QueryInterface leaves none.
    proxy->Release();
    return hr;
}

} // namespace Trassant_tlb
