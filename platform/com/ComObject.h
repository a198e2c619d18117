// IUnknown for the objects the system makes itself (the host's objects, its
// call journal, the served object, the bus proxy, class objects and event
// points), written once for both systems.
#pragma once

#include <atomic>

#include "platform/com/Types.h"

// IUnknown for an object that answers IUnknown and the interfaces named, each
// as Interface, and whatever Other adds. Several threads call it at the same
// time (the system's COM, a computing thread, the bus); its last Release
// deletes it.
template <class Interface, const IID&... kAnswered>
class TComObject : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || ((riid == kAnswered) || ...))
            *ppv = static_cast<Interface*>(this);
        else
            *ppv = Other(riid);
        if (!*ppv) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    // A reference, unless the object is already on its way out (its last
    // Release ran): for a list of objects that a server walks while clients
    // let them go.
    bool TryAddRef() {
        ULONG n = refs_.load();
        while (n != 0)
            if (refs_.compare_exchange_weak(n, n + 1)) return true;
        return false;
    }

protected:
    TComObject() = default;
    virtual ~TComObject() = default;
    // A further interface of an object that has more than one base (the proxy's
    // connection point container): its pointer, or null.
    virtual void* Other(REFIID) { return nullptr; }

private:
    std::atomic<ULONG> refs_{1};
};
