// Small in-process objects for the COM tests: a counted object, a factory
// that hands it out, and an event sink that records what reached it and on
// which thread.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

#include "platform/com/Activation.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "tests/support/DispatchStub.h"

struct CountedObject final : IUnknown {
    std::atomic<ULONG> refs{1};
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        *ppv = nullptr;
        if (riid != IID_IUnknown) return E_NOINTERFACE;
        *ppv = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; } // lives on the test's stack
};

// Registers, in the class table, a factory of `clsid` that hands out `obj`
// and counts in `calls` how often it was asked.
inline HRESULT RegisterHandingOut(REFCLSID clsid, CountedObject& obj, int& calls, DWORD* cookie) {
    return CoRegisterClassFactory(
        clsid,
        [&obj, &calls](REFIID riid, void** ppv) {
            ++calls;
            return obj.QueryInterface(riid, ppv);
        },
        cookie);
}

struct RecordingSink final : testsupport::NoTypeInfo<IDispatch> {
    std::atomic<ULONG> refs{1};
    std::vector<DISPID> got;
    std::vector<std::thread::id> threads;
    bool answersDispatch = true;
    // Called from inside Invoke, to test changes during a notification.
    void (*during)(RecordingSink*) = nullptr;
    void* ctx = nullptr;

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        *ppv = nullptr;
        if (riid == IID_IUnknown || (answersDispatch && riid == IID_IDispatch)) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        got.push_back(id);
        threads.push_back(std::this_thread::get_id());
        if (during) during(this);
        return S_OK;
    }
};
