// The Windows side's own objects that the system's COM holds (class objects,
// event points, the test servers' objects): their IUnknown, and a class object
// over a function. Not on Linux, where the layer's own COM keeps these.
#pragma once

#include <atomic>
#include <functional>

#include "platform/com/Activation.h"

// IUnknown for an object that answers IUnknown and the interfaces named, each
// as Interface. COM's threads call it at the same time; its last Release
// deletes it.
template <class Interface, const IID&... kAnswered>
class TComObject : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && !((riid == kAnswered) || ...)) return E_NOINTERFACE;
        *ppv = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

protected:
    TComObject() = default;
    virtual ~TComObject() = default;

private:
    std::atomic<ULONG> refs_{1};
};

// A class object (one reference) whose instances `make` makes; no aggregation.
// `lockServer`, when given, hears IClassFactory::LockServer: a local server
// counts the locks with its clients, by which it knows when to end.
IClassFactory* NewClassFactory(ClassFactoryFn make,
                               std::function<void(bool lock)> lockServer = nullptr);
