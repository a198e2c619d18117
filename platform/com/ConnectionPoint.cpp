/*
 * Keeps a list of advised dispatch sinks, each under its own cookie, and on Fire calls each of
 * them with an Invoke that takes no arguments. The point has no reference count of its own: it
 * forwards AddRef and Release to its container, so it lives and dies with that object. Advise and
 * Unadvise or UnadviseAll call the owner's hooks when the list goes from empty to one sink and
 * from one sink back to empty.
 */
#include "platform/com/ConnectionPoint.h"

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

TConnectionPoint::TConnectionPoint(IUnknown* container, IConnectionPointContainer* cpc,
                                   REFIID eventIID)
    : container_(container), cpc_(cpc), iid_(eventIID) {}

TConnectionPoint::~TConnectionPoint() { UnadviseAll(); }

HRESULT TConnectionPoint::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IConnectionPoint) {
        *ppv = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

// A reference handed out by QueryInterface is a reference on the container, which keeps the whole
// container alive.
ULONG TConnectionPoint::AddRef() { return container_->AddRef(); }
ULONG TConnectionPoint::Release() { return container_->Release(); }

HRESULT TConnectionPoint::GetConnectionInterface(IID* piid) {
    if (!piid) return E_POINTER;
    *piid = iid_;
    return S_OK;
}

HRESULT TConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** ppcpc) {
    if (!ppcpc) return E_POINTER;
    *ppcpc = cpc_;
    cpc_->AddRef();
    return S_OK;
}

HRESULT TConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!sink) return E_POINTER;
    void* p = nullptr;
    // The sink answers the event interface, a dispatch interface; one that
    // only knows IDispatch is taken too.
    if (FAILED(sink->QueryInterface(iid_, &p)) || !p) {
        p = nullptr;
        if (FAILED(sink->QueryInterface(IID_IDispatch, &p)) || !p) return CONNECT_E_CANNOTCONNECT;
    }
    auto* disp = static_cast<IDispatch*>(p);
    // When the hook refuses, the reference that QueryInterface added is released here, so a
    // refused sink keeps nothing.
    if (sinks_.empty() && onFirstSink) {
        // Nothing would reach the sink: refuse it rather than hand out a cookie.
        const HRESULT hr = onFirstSink(hookCtx);
        if (FAILED(hr)) {
            disp->Release();
            return hr;
        }
    }
    // Cookies count up from 1 and are not reused: the first sink gets 1 and the second gets 2, and
    // after Unadvise(1) cookie 2 still works.
    const DWORD c = nextCookie_++;
    sinks_.push_back({c, disp});
    *cookie = c;
    return S_OK;
}

HRESULT TConnectionPoint::Unadvise(DWORD cookie) {
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
        if (it->cookie != cookie) continue;
        IDispatch* d = it->disp;
        sinks_.erase(it);
        // The hook runs after the erase, so it sees an empty list, and before Release, which may
        // destroy the sink.
        if (sinks_.empty() && onNoSinks) onNoSinks(hookCtx);
        d->Release();
        return S_OK;
    }
    return CONNECT_E_NOCONNECTION;
}

HRESULT TConnectionPoint::EnumConnections(IEnumConnections** ppEnum) {
    if (ppEnum) *ppEnum = nullptr;
    return E_NOTIMPL;
}

void TConnectionPoint::Fire(DISPID dispid) {
    // A snapshot with its own references: a sink may unadvise itself or others
    // from inside its call, and the container may lose its last reference.
    std::vector<Sink> now = sinks_;
    for (auto& s : now) s.disp->AddRef();
    container_->AddRef();
    for (auto& s : now) {
        // Each entry in the snapshot is checked against the live list by cookie, so a sink that an
        // earlier sink unadvised during this Fire is skipped. A sink advised during this Fire is
        // not in the snapshot and is not called.
        bool stillAdvised = false;
        for (auto& cur : sinks_)
            if (cur.cookie == s.cookie) stillAdvised = true;
        if (!stillAdvised) continue;
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        s.disp->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
    }
    for (auto& s : now) s.disp->Release();
    container_->Release();
}

void TConnectionPoint::UnadviseAll() {
    std::vector<Sink> old;
    // The swap empties sinks_ before any Release, so a sink that calls back into this point while
    // it is released finds the list already empty.
    old.swap(sinks_);
    if (!old.empty() && onNoSinks) onNoSinks(hookCtx);
    for (auto& s : old) s.disp->Release();
}
