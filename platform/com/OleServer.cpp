#include "platform/com/OleServer.h"

#include <cstdio>
#include <string>

#include "platform/com/Activation.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/com/OleErrors.h"
#include "platform/com/TComInterface.h"
#include "platform/com/Variant.h"

namespace {

using ConnectionPointContainerPtr =
    TComInterface<IConnectionPointContainer, &IID_IConnectionPointContainer>;
using ConnectionPointPtr = TComInterface<IConnectionPoint, &IID_IConnectionPoint>;

std::string systemTextOrCode(HRESULT hr) {
    std::string text = SysErrorMessage(hr);
    if (text.empty()) {
        char code[32];
        std::snprintf(code, sizeof code, "Ошибка OLE %08X", static_cast<unsigned>(hr));
        text = code;
    }
    return text;
}

// A new object of the class, in-process or from its local server.
IUnknown* createComObject(REFCLSID clsid) {
    IUnknown* unk = nullptr;
    const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                        IID_IUnknown, reinterpret_cast<void**>(&unk));
    if (FAILED(hr) || !unk)
        throw EOleSysError(systemTextOrCode(FAILED(hr) ? hr : E_NOINTERFACE) +
                               ", ClassID: " + GuidToString(clsid),
                           FAILED(hr) ? hr : E_NOINTERFACE);
    return unk;
}

} // namespace

// The sink the server calls with its notifications. It is a counted object of
// its own, since the server's connection point may hold it for a while after
// the component has gone: then it is detached and a notification reaches nothing.
class TServerEventDispatch final : public IDispatch {
public:
    explicit TServerEventDispatch(TOleServer* server) : server_(server) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        const bool eventIid =
            server_ && server_->FServerData && riid == server_->FServerData->EventIID;
        if (riid == IID_IUnknown || riid == IID_IDispatch || eventIid) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT GetTypeInfoCount(UINT* pctinfo) override {
        if (!pctinfo) return E_POINTER;
        *pctinfo = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override {
        if (ppTInfo) *ppTInfo = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID dispIdMember, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                   EXCEPINFO*, UINT*) override {
        TOleServer* server = server_;
        if (!server) return S_OK; // the component is gone
        // A handler may free the component, and with it the component's
        // reference to us: keep ourselves alive until we return.
        AddRef();
        // The arguments arrive last first; the component gets them first first,
        // as copies of its own.
        TVariantArray args;
        if (params && params->rgvarg) {
            args.resize(params->cArgs);
            for (UINT i = 0; i < params->cArgs; ++i) {
                VariantInit(&args[i]);
                VariantCopy(&args[i], &params->rgvarg[params->cArgs - 1 - i]);
            }
        }
        HRESULT hr = S_OK;
        try {
            server->InvokeEvent(dispIdMember, args);
        } catch (...) {
            // A handler's exception must not unwind through the transport that
            // delivered the notification.
            hr = E_FAIL;
        }
        for (VARIANT& v : args)
            VariantClear(&v);
        Release();
        return hr;
    }

    void Detach() { server_ = nullptr; }

private:
    ~TServerEventDispatch() = default;

    std::atomic<ULONG> refs_{1};
    TOleServer* server_;
};

TOleServer::TOleServer(TComponent* AOwner)
    : TComponent(AOwner), eventDispatch_(new TServerEventDispatch(this)) {}

TOleServer::~TOleServer() {
    // The component's own Disconnect ran already (its destructor and
    // BeforeDestruction); here only the base's, which holds nothing.
    TOleServer::Disconnect();
    eventDispatch_->Detach();
    eventDispatch_->Release();
    if (counted_) --FServerData->InstanceCount;
}

void TOleServer::Disconnect() {}

IDispatch* TOleServer::EventDispatch() const {
    return eventDispatch_;
}

void TOleServer::InitServer() {
    InitServerData();
    if (FServerData && !counted_) {
        ++FServerData->InstanceCount;
        counted_ = true;
    }
}

IUnknown* TOleServer::GetServer() {
    const CLSID& clsid = FServerData->ClassID;
    IUnknown* unk = nullptr;
    switch (connectKind_) {
    case ckNewInstance:
        return createComObject(clsid);
    case ckRunningInstance: {
        const HRESULT hr = GetActiveObject(clsid, nullptr, &unk);
        if (FAILED(hr) || !unk)
            throw EOleSysError("Не удалось подключиться к работающему объекту класса " +
                                   GuidToString(clsid) + ": " +
                                   systemTextOrCode(FAILED(hr) ? hr : MK_E_UNAVAILABLE),
                               FAILED(hr) ? hr : MK_E_UNAVAILABLE);
        return unk;
    }
    case ckRunningOrNew:
        if (SUCCEEDED(GetActiveObject(clsid, nullptr, &unk)) && unk) return unk;
        return createComObject(clsid);
    case ckRemote:
        throw EOleSysError(std::string_view("Подключение к серверу автоматизации на другом "
                                            "компьютере не поддерживается."),
                           E_NOTIMPL);
    case ckAttachToInterface:
        break;
    }
    // Attaching means the interface is handed over (ConnectTo), never looked up.
    throw EOleSysError(std::string_view("Сервер автоматизации не задан: интерфейс должен быть "
                                        "передан компоненту."),
                       E_UNEXPECTED);
}

void TOleServer::InvokeEvent(DISPID, TVariantArray&) {}

void TOleServer::ConnectEvents(IUnknown* obj) {
    if (!obj || !FServerData) return;
    ConnectionPointContainerPtr container;
    if (FAILED(obj->QueryInterface(IID_IConnectionPointContainer,
                                   reinterpret_cast<void**>(&container))) ||
        !container)
        return;
    ConnectionPointPtr point;
    if (FAILED(container->FindConnectionPoint(FServerData->EventIID, &point)) || !point) return;
    DWORD cookie = 0;
    if (SUCCEEDED(point->Advise(eventDispatch_, &cookie))) eventsConnection_ = cookie;
}

void TOleServer::DisconnectEvents(IUnknown* obj) {
    if (!obj || !FServerData || eventsConnection_ == 0) return;
    ConnectionPointContainerPtr container;
    if (FAILED(obj->QueryInterface(IID_IConnectionPointContainer,
                                   reinterpret_cast<void**>(&container))) ||
        !container)
        return;
    ConnectionPointPtr point;
    if (FAILED(container->FindConnectionPoint(FServerData->EventIID, &point)) || !point) return;
    if (SUCCEEDED(point->Unadvise(eventsConnection_))) eventsConnection_ = 0;
}
