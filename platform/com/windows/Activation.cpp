#include "platform/com/Activation.h"

#include <mutex>
#include <utility>
#include <vector>

#include "platform/win/windows/ImportTable.h"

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

// The class object serves every apartment of the process, each on its own
// thread: registered from a single-threaded apartment without it, the class
// would be known to that apartment only, and a worker's apartment would ask
// the registry for the class instead. (Windows 8; MinGW's headers lack it.)
constexpr DWORD kRegclsAgile = 0x10;

// Wine 8 keeps every registered class object to the apartment that registered
// it, REGCLS_AGILE or not. Under Wine the layer serves its registered classes
// to the other apartments itself: while any is registered, the program's
// import entry of CoCreateInstance leads here first, and a class of the table
// is made by its factory on the asking thread, as Windows does for an agile
// class object. Everything else goes to the system.
namespace wine {

using CreateInstanceFunction = HRESULT(WINAPI*)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*);

struct Registration {
    DWORD cookie;
    CLSID clsid;
    IClassFactory* factory;
};

std::mutex tableMutex;
std::vector<Registration> table; // the latest registration of a class last
CreateInstanceFunction systemCreateInstance = nullptr;

bool Runs() {
    static const bool wine =
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}

void** Slot() {
    static void** const slot = ImportSlot("ole32.dll", "CoCreateInstance");
    return slot;
}

IClassFactory* Find(REFCLSID clsid) {
    std::lock_guard<std::mutex> lock(tableMutex);
    for (auto r = table.rbegin(); r != table.rend(); ++r)
        if (r->clsid == clsid) {
            r->factory->AddRef();
            return r->factory;
        }
    return nullptr;
}

HRESULT WINAPI CreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID riid,
                              LPVOID* ppv) {
    if (context & CLSCTX_INPROC_SERVER) {
        if (IClassFactory* factory = Find(clsid)) {
            APTTYPE type{};
            APTTYPEQUALIFIER qualifier{};
            HRESULT hr = CO_E_NOTINITIALIZED;
            if (SUCCEEDED(CoGetApartmentType(&type, &qualifier)))
                hr = factory->CreateInstance(outer, riid, ppv);
            else if (ppv)
                *ppv = nullptr;
            factory->Release();
            return hr;
        }
    }
    return systemCreateInstance(clsid, outer, context, riid, ppv);
}

void Add(DWORD cookie, REFCLSID clsid, IClassFactory* factory) {
    void** slot = Slot();
    if (!slot) return; // the program makes no object through CoCreateInstance
    std::lock_guard<std::mutex> lock(tableMutex);
    if (!systemCreateInstance)
        systemCreateInstance = reinterpret_cast<CreateInstanceFunction>(*slot);
    factory->AddRef();
    table.push_back({cookie, clsid, factory});
    SetImportSlot(slot, reinterpret_cast<void*>(&CreateInstance));
}

void Remove(DWORD cookie) {
    IClassFactory* factory = nullptr;
    {
        std::lock_guard<std::mutex> lock(tableMutex);
        for (auto r = table.begin(); r != table.end(); ++r)
            if (r->cookie == cookie) {
                factory = r->factory;
                table.erase(r);
                break;
            }
        if (table.empty() && systemCreateInstance)
            SetImportSlot(Slot(), reinterpret_cast<void*>(systemCreateInstance));
    }
    if (factory) factory->Release();
}

} // namespace wine

} // namespace

void CoStartLocalServerAhead(REFCLSID) {
    // COM starts a server only for a request of an object, which waits for the
    // start; the object would then have to be held for the program's own
    // request, which changes when the server takes its last client's leaving
    // as its end. The first request starts it, as before.
}

IClassFactory* NewClassFactory(ClassFactoryFn make, std::function<void(bool lock)> lockServer) {
    return new TFunctionClassFactory(std::move(make), std::move(lockServer));
}

HRESULT CoRegisterClassFactory(REFCLSID clsid, ClassFactoryFn factory, DWORD* cookie) {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!factory) return E_INVALIDARG;
    IClassFactory* object = NewClassFactory(std::move(factory));
    const HRESULT hr = CoRegisterClassObject(clsid, object, CLSCTX_INPROC_SERVER,
                                             REGCLS_MULTIPLEUSE | kRegclsAgile, cookie);
    if (SUCCEEDED(hr) && *cookie != 0 && wine::Runs()) wine::Add(*cookie, clsid, object);
    object->Release(); // the system holds it while registered
    return hr;
}

HRESULT CoRevokeClassFactory(DWORD cookie) {
    if (wine::Runs()) wine::Remove(cookie);
    return CoRevokeClassObject(cookie);
}
