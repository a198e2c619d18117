#include "platform/com/Activation.h"

#include <atomic>
#include <utility>

namespace {

// The system's class table takes class objects; this one makes the objects
// with the registered function.
class TFunctionClassFactory final : public IClassFactory {
public:
    explicit TFunctionClassFactory(ClassFactoryFn make) : make_(std::move(make)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return make_(riid, ppv);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    ~TFunctionClassFactory() = default;

    std::atomic<ULONG> refs_{1};
    ClassFactoryFn make_;
};

} // namespace

HRESULT CoRegisterClassFactory(REFCLSID clsid, ClassFactoryFn factory, DWORD* cookie) {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!factory) return E_INVALIDARG;
    auto* object = new TFunctionClassFactory(std::move(factory));
    const HRESULT hr =
        CoRegisterClassObject(clsid, object, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, cookie);
    object->Release(); // the system holds it while registered
    return hr;
}

HRESULT CoRevokeClassFactory(DWORD cookie) {
    return CoRevokeClassObject(cookie);
}
