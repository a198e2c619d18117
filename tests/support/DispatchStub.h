// IDispatch's late-bound entries for the tests' own objects, which are reached
// early-bound only (or answer Invoke themselves): layered so that an object
// takes as much as it does not write out itself.
//   NoTypeInfo<Base>:   GetTypeInfoCount, GetTypeInfo, GetIDsOfNames answer E_NOTIMPL
//   NoDispatch<Base>:   and Invoke too
//   DispatchStub<Base>: and the object is its own every interface
//                       (QueryInterface gives this, AddRef and Release answer 1),
//                       for an object the test owns and keeps alive
// Base is the interface (or an object of the platform's) the test object derives from.
#pragma once

#include "platform/com/HResult.h"
#include "platform/com/Types.h"

namespace testsupport {

template <class Base> struct NoTypeInfo : Base {
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }

protected:
    ~NoTypeInfo() = default;
};

template <class Base> struct NoDispatch : NoTypeInfo<Base> {
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,
                                     EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

protected:
    ~NoDispatch() = default;
};

template <class Base> struct DispatchStub : NoDispatch<Base> {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
        *ppv = this;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

protected:
    ~DispatchStub() = default;
};

} // namespace testsupport
