#include "platform/com/Activation.h"

#include <utility>

#include "platform/com/windows/ComObject.h"

namespace {

// The system's class table takes class objects; this one makes the objects
// with the registered function.
class TFunctionClassFactory final : public TComObject<IClassFactory, IID_IClassFactory> {
public:
    TFunctionClassFactory(ClassFactoryFn make, std::function<void(bool)> lockServer)
        : make_(std::move(make)), lockServer_(std::move(lockServer)) {}

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return make_(riid, ppv);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (lockServer_) lockServer_(lock != FALSE);
        return S_OK;
    }

private:
    ClassFactoryFn make_;
    std::function<void(bool)> lockServer_;
};

} // namespace

IClassFactory* NewClassFactory(ClassFactoryFn make, std::function<void(bool lock)> lockServer) {
    return new TFunctionClassFactory(std::move(make), std::move(lockServer));
}

HRESULT CoRegisterClassFactory(REFCLSID clsid, ClassFactoryFn factory, DWORD* cookie) {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!factory) return E_INVALIDARG;
    IClassFactory* object = NewClassFactory(std::move(factory));
    const HRESULT hr =
        CoRegisterClassObject(clsid, object, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, cookie);
    object->Release(); // the system holds it while registered
    return hr;
}

HRESULT CoRevokeClassFactory(DWORD cookie) {
    return CoRevokeClassObject(cookie);
}
