/*
 * Serves ITrassantAutomation from this process as a COM local server on Windows, and registers or
 * unregisters it for the current user. Start loads the interface's type info from the program's
 * own type library, registers a class factory suspended, puts a first object in the running object
 * table, then resumes. Run waits on the stopped event and then revokes all of it. Each object
 * wraps one client implementation from newClient in a TServedObject, which adds late binding, an
 * event point and counting of external connections. All objects share one State, through whose
 * list Notify fires an event to each live object's sinks.
 */
#include "host/windows/TrassantLocalServer.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/com/windows/ComObject.h"
#include "platform/win/windows/WideText.h"

// oleaut32 has them since Windows Vista; MinGW-w64's oleauto.h does not
// declare them (its import library has them).
extern "C" {
HRESULT WINAPI RegisterTypeLibForUser(ITypeLib* lib, OLECHAR* fullPath, OLECHAR* helpDir);
HRESULT WINAPI UnRegisterTypeLibForUser(REFGUID libId, WORD major, WORD minor, LCID lcid,
                                        SYSKIND kind);
}

namespace Trassant_tlb {

namespace {

// Each byte becomes one wide character, so this holds only while GuidToString's text is ASCII.
std::wstring WideGuid(REFGUID g) {
    const std::string text = GuidToString(g);
    return std::wstring(text.begin(), text.end());
}

// Registry calls return Win32 codes rather than HRESULTs: ERROR_SUCCESS maps to S_OK and anything
// else goes through HRESULT_FROM_WIN32, e.g. ERROR_ACCESS_DENIED (5) becomes 0x80070005.
HRESULT FromWin32(LONG error) {
    return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(error));
}

// Creates the key and any missing parents, then writes its unnamed default value as REG_SZ; the
// byte count includes the terminating null.
HRESULT SetDefaultValue(HKEY root, const std::wstring& key, const std::wstring& value) {
    HKEY h = nullptr;
    LONG r = RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr);
    if (r != ERROR_SUCCESS) return FromWin32(r);
    r = RegSetValueExW(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(h);
    return FromWin32(r);
}

std::wstring ClassKey(REFCLSID clsid) {
    return L"CLSID\\" + WideGuid(clsid);
}

// The per-user class root under HKEY_CURRENT_USER, which Windows merges into HKEY_CLASSES_ROOT.
const std::wstring kUserClasses = L"Software\\Classes\\";

// The class's keys under `root` + `prefix`.
HRESULT WriteClassKeys(HKEY root, const std::wstring& prefix, REFCLSID clsid,
                       const std::wstring& program) {
    // Writes four keys: the class name, LocalServer32 with the program path in quotes so that
    // spaces survive, the type library id, and version 1.0. The first failure stops the rest.
    const std::wstring key = prefix + ClassKey(clsid);
    HRESULT hr;
    if (FAILED(hr = SetDefaultValue(root, key, L"Trassant automation"))) return hr;
    if (FAILED(hr = SetDefaultValue(root, key + L"\\LocalServer32", L"\"" + program + L"\"")))
        return hr;
    if (FAILED(hr = SetDefaultValue(root, key + L"\\TypeLib", WideGuid(LIBID_Trassant)))) return hr;
    return SetDefaultValue(root, key + L"\\Version", L"1.0");
}

// Tests whether the merged HKEY_CLASSES_ROOT view already shows the class's LocalServer32, which
// decides whether the per-user write was enough.
bool ClassVisible(REFCLSID clsid) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, (ClassKey(clsid) + L"\\LocalServer32").c_str(), 0,
                      KEY_READ, &h) != ERROR_SUCCESS)
        return false;
    RegCloseKey(h);
    return true;
}

// Whether HKEY_CLASSES_ROOT's class names `program` as its server, as
// RegisterTrassantServer writes it there. A class that names another server
// (the real host's, registered for the machine) is not this program's to remove.
bool ClassNamesProgram(REFCLSID clsid, const std::wstring& program) {
    // 4*MAX_PATH+3 characters leave room for a long path, its two quotes and a null; a longer
    // value makes RegGetValueW fail, and the class then counts as not this program's.
    std::vector<wchar_t> value(4 * MAX_PATH + 3);
    DWORD size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CLASSES_ROOT, (ClassKey(clsid) + L"\\LocalServer32").c_str(), nullptr,
                     RRF_RT_REG_SZ, nullptr, value.data(), &size) != ERROR_SUCCESS)
        return false;
    // Compared without regard to case, and with the quotes WriteClassKeys adds.
    return lstrcmpiW(value.data(), (L"\"" + program + L"\"").c_str()) == 0;
}

// The vtable side of the dual interface, from the library the program carries:
// what IDispatch's late-bound calls are dispatched by.
HRESULT LoadInterfaceInfo(ITypeInfo** info) {
    *info = nullptr;
    // The program's own path, up to 4*MAX_PATH characters; n equal to the buffer size means the
    // path was cut short, and that is treated as a failure.
    wchar_t program[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, program, MAX_PATH * 4);
    if (n == 0 || n >= MAX_PATH * 4) return HRESULT_FROM_WIN32(GetLastError());
    ITypeLib* lib = nullptr;
    // REGKIND_NONE loads the library embedded in the executable without registering it.
    HRESULT hr = LoadTypeLibEx(program, REGKIND_NONE, &lib);
    if (FAILED(hr)) return hr;
    ITypeInfo* dispatchSide = nullptr;
    hr = lib->GetTypeInfoOfGuid(IID_ITrassantAutomation, &dispatchSide);
    lib->Release();
    if (FAILED(hr)) return hr;
    HREFTYPE ref = 0;
    // GetTypeInfoOfGuid gives the dispinterface view of the dual interface; index -1 asks for its
    // paired vtable view.
    hr = dispatchSide->GetRefTypeOfImplType(-1, &ref);
    if (SUCCEEDED(hr)) hr = dispatchSide->GetRefTypeInfo(ref, info);
    dispatchSide->Release();
    return hr;
}

// Declared early because State's object list points to it.
class TServedObject;

// The event point of one object. Clients advise and unadvise on COM's
// threads while the computing thread notifies: the sinks are kept under a
// lock, and called outside it, so a sink that unadvises from inside its
// notification (a call back into this process) finds the lock free.
class TServerEventPoint final : public TComObject<IConnectionPoint, IID_IConnectionPoint> {
public:
    // container_ holds no reference: the container owns the point and clears this pointer through
    // Close before it goes.
    explicit TServerEventPoint(IConnectionPointContainer* container) : container_(container) {}

    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override {
        if (!iid) return E_POINTER;
        *iid = DIID_ITrassantAutomationEvents;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** c) override {
        if (!c) return E_POINTER;
        // The lock orders this read against Close, which clears container_; after Close the answer
        // is E_UNEXPECTED with a null pointer.
        std::lock_guard<std::mutex> lock(mutex_);
        *c = container_;
        if (!container_) return E_UNEXPECTED;
        container_->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override {
        if (!cookie) return E_POINTER;
        *cookie = 0;
        if (!sink) return E_POINTER;
        // The sink is asked for the event dispinterface first and plain IDispatch second. The
        // reference that QueryInterface gives is the one the list holds until Unadvise or Close.
        IDispatch* d = nullptr;
        if (FAILED(sink->QueryInterface(DIID_ITrassantAutomationEvents, reinterpret_cast<void**>(&d))) ||
            !d) {
            d = nullptr;
            if (FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d))) || !d)
                return CONNECT_E_CANNOTCONNECT;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        *cookie = next_++;
        sinks_.push_back({*cookie, d});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override {
        // An unknown or repeated cookie gives CONNECT_E_NOCONNECTION. The sink is released only
        // after the lock is left, so a Release that calls back into this point finds the lock
        // free.
        IDispatch* gone = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (auto it = sinks_.begin(); it != sinks_.end(); ++it)
                if (it->cookie == cookie) {
                    gone = it->sink;
                    sinks_.erase(it);
                    break;
                }
        }
        if (!gone) return CONNECT_E_NOCONNECTION;
        gone->Release();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** e) override {
        if (e) *e = nullptr;
        return E_NOTIMPL;
    }

    // The list is copied under the lock, and each copy gets its own reference. A sink that is
    // unadvised during the loop, by itself or by another thread, therefore stays alive until its
    // turn is done.
    void Fire(DISPID dispid) {
        std::vector<Sink> now;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            now = sinks_;
        }
        for (Sink& s : now)
            s.sink->AddRef();
        for (Sink& s : now) {
            // Events carry no arguments: only the dispid, invoked as a method with no result.
            DISPPARAMS none{nullptr, nullptr, 0, 0};
            const HRESULT hr = s.sink->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr,
                                              nullptr, nullptr);
            // A client that went away without unadvising hears nothing more.
            if (hr == RPC_E_DISCONNECTED || hr == RPC_E_SERVER_UNAVAILABLE ||
                hr == RPC_E_CALL_FAILED || hr == RPC_E_SERVER_DIED ||
                hr == CO_E_OBJNOTCONNECTED)
                Unadvise(s.cookie);
            // Drops the reference taken before the loop; if the sink was dead, the list's
            // reference was already dropped by Unadvise.
            s.sink->Release();
        }
    }
    // The container is going: let every sink go.
    void Close() {
        // The list is swapped out under the lock, so a later Fire sees no sinks and a later
        // Unadvise finds no cookie; the releases happen outside the lock.
        std::vector<Sink> old;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            old.swap(sinks_);
            container_ = nullptr;
        }
        for (Sink& s : old)
            s.sink->Release();
    }

private:
    // The destructor is private, so the point goes only through Release.
    ~TServerEventPoint() = default;

    struct Sink {
        DWORD cookie;
        IDispatch* sink;
    };
    std::mutex mutex_;
    IConnectionPointContainer* container_;
    std::vector<Sink> sinks_;
    DWORD next_ = 1;
};

} // namespace

// Shared by the server, its class factory and every object through shared_ptr, so it outlives
// whichever of them goes last.
struct TrassantLocalServer::State {
    CLSID clsid{};
    TrassantClientFactory newClient;
    // When true, the last release of the server process sets stopped, which ends Run.
    bool embedded = false;
    // Manual-reset and initially clear: once set, Run and any later wait return at once.
    HANDLE stopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Loaded by Start. While null, objects have no late binding: GetTypeInfoCount reports 0, and
    // GetIDsOfNames and Invoke give E_NOTIMPL.
    ITypeInfo* interfaceInfo = nullptr;
    std::mutex mutex;
    // Live objects, held without references and guarded by mutex. An entry can be in the middle of
    // its destructor, which is why Notify goes through TryAddRef.
    std::vector<TServedObject*> objects;

    ~State() {
        if (interfaceInfo) interfaceInfo->Release();
        CloseHandle(stopped);
    }
};

namespace {

// One client's object: the entries go to the client's own implementation; the
// object adds the event point, late binding through the type library, and the
// count of the clients connected to it from other processes, by which an
// embedded server knows when the last has gone.
class TServedObject final : public ITrassantAutomation,
                            public IConnectionPointContainer,
                            public IExternalConnection {
public:
    // Starts with one reference (refs_ is 1), takes over the caller's reference to impl, and puts
    // itself on the state's list.
    TServedObject(std::shared_ptr<TrassantLocalServer::State> state, ITrassantAutomation* impl)
        : state_(std::move(state)), impl_(impl), point_(new TServerEventPoint(this)) {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->objects.push_back(this);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // IUnknown and IDispatch resolve to the ITrassantAutomation base, so every IUnknown query
        // gives the same pointer.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_ITrassantAutomation)
            *ppv = static_cast<ITrassantAutomation*>(this);
        else if (riid == IID_IConnectionPointContainer)
            *ppv = static_cast<IConnectionPointContainer*>(this);
        else if (riid == IID_IExternalConnection)
            *ppv = static_cast<IExternalConnection*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    // Deletes at zero. The destructor then waits for the list lock, and during that wait Notify's
    // TryAddRef sees 0 and skips this object.
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = state_->interfaceInfo ? 1 : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
        if (!info) return E_POINTER;
        *info = nullptr;
        if (index != 0 || !state_->interfaceInfo) return DISP_E_BADINDEX;
        state_->interfaceInfo->AddRef();
        *info = state_->interfaceInfo;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) override {
        // The riid argument must be IID_NULL; anything else gives DISP_E_UNKNOWNINTERFACE.
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        if (!state_->interfaceInfo) return E_NOTIMPL;
        return DispGetIDsOfNames(state_->interfaceInfo, names, count, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception,
                                     UINT* argError) override {
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        if (!state_->interfaceInfo) return E_NOTIMPL;
        // DispInvoke calls the vtable entry for id through the type info, so late-bound callers
        // reach the same forwarding entries below.
        return DispInvoke(static_cast<ITrassantAutomation*>(this), state_->interfaceInfo, id, flags,
                          params, result, exception, argError);
    }

// Each entry forwards to impl_ unchanged, its HRESULT included.
#define TRASSANT_PROP_RO(number, name, type)                                                       \
    HRESULT STDMETHODCALLTYPE get_##name(type* Value) override {                                   \
        return impl_->get_##name(Value);                                                           \
    }
#define TRASSANT_PROP_RW(number, name, type)                                                       \
    HRESULT STDMETHODCALLTYPE get_##name(type* Value) override {                                   \
        return impl_->get_##name(Value);                                                           \
    }                                                                                              \
    HRESULT STDMETHODCALLTYPE set_##name(type Value) override {                                    \
        return impl_->set_##name(Value);                                                           \
    }
#define TRASSANT_METHOD(number, name, arity, params)                                               \
    HRESULT STDMETHODCALLTYPE name(TRASSANT_PARAMS(arity, params)) override {                      \
        return impl_->name(TRASSANT_ARGS(arity));                                                  \
    }
#include "host/Trassant_tlb.def"

    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** e) override {
        if (e) *e = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
        if (!point) return E_POINTER;
        *point = nullptr;
        if (riid != DIID_ITrassantAutomationEvents) return CONNECT_E_NOCONNECTION;
        // The one point is shared by every caller, and each caller gets its own reference.
        point_->AddRef();
        *point = point_;
        return S_OK;
    }

    DWORD STDMETHODCALLTYPE AddConnection(DWORD kind, DWORD) override {
        // Only strong connections count. Each one also holds a reference on the server process, so
        // the process stays up while another process holds this object.
        if (!(kind & EXTCONN_STRONG)) return connections_;
        CoAddRefServerProcess();
        return ++connections_;
    }
    DWORD STDMETHODCALLTYPE ReleaseConnection(DWORD kind, DWORD, BOOL) override {
        if (!(kind & EXTCONN_STRONG)) return connections_;
        // Each strong release also drops the process reference. Example: two clients connect
        // (count 2) and both leave; the second leave brings the process count to 0, and in an
        // embedded server stopped is set.
        const DWORD left = --connections_;
        // The system stops handing out the class once the count is 0.
        if (CoReleaseServerProcess() == 0 && state_->embedded) SetEvent(state_->stopped);
        return left;
    }

    void Fire(DISPID dispid) { point_->Fire(dispid); }
    // A reference, unless the object is already on its way out (its last
    // Release ran and its destructor waits for the list's lock).
    bool TryAddRef() {
        // A compare-and-swap loop: a count read as 0 is never raised, so an object whose last
        // Release has run is not revived; a failed exchange reloads n and tries again.
        ULONG n = refs_.load();
        while (n != 0)
            if (refs_.compare_exchange_weak(n, n + 1)) return true;
        return false;
    }

private:
    // Leaves the list first, so Notify can no longer pick it up. Then the event point is closed,
    // which lets its sinks go, before the point itself is released, and finally impl is released.
    ~TServedObject() {
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            auto& all = state_->objects;
            for (auto it = all.begin(); it != all.end(); ++it)
                if (*it == this) {
                    all.erase(it);
                    break;
                }
        }
        point_->Close();
        point_->Release();
        impl_->Release();
    }

    std::atomic<ULONG> refs_{1};
    std::atomic<DWORD> connections_{0};
    std::shared_ptr<TrassantLocalServer::State> state_;
    ITrassantAutomation* impl_;
    TServerEventPoint* point_;
};

// What Start registered, for Run to revoke at the end.
struct Registration {
    DWORD classCookie = 0;
    // The cookie from RegisterActiveObject; 0 means there is no table entry to revoke.
    DWORD running = 0;
    // The first object's own reference, which Run releases.
    IUnknown* runningObject = nullptr;
};
// thread_local: Start and Run find the same record only when both are called on the same thread.
thread_local Registration tRegistration;

} // namespace

// Registers the type library from program for the current user, then the class under the user's
// Software\Classes. Only when HKEY_CLASSES_ROOT still does not show the class afterwards is it
// written there directly too.
HRESULT RegisterTrassantServer(const std::string& program, REFCLSID clsid) {
    const std::wstring path = WideFromUtf8(program);
    ITypeLib* lib = nullptr;
    HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &lib);
    if (FAILED(hr)) return hr;
    // RegisterTypeLibForUser takes a non-const path, so the path is copied into a writable,
    // null-terminated buffer.
    std::vector<wchar_t> file(path.begin(), path.end());
    file.push_back(L'\0');
    hr = RegisterTypeLibForUser(lib, file.data(), nullptr);
    lib->Release();
    if (FAILED(hr)) return hr;
    if (FAILED(hr = WriteClassKeys(HKEY_CURRENT_USER, kUserClasses, clsid, path))) return hr;
    // Windows shows the user's classes in HKEY_CLASSES_ROOT, where COM looks
    // them up; a system that does not (Wine 8) gets them there as well.
    if (!ClassVisible(clsid)) return WriteClassKeys(HKEY_CLASSES_ROOT, L"", clsid, path);
    return S_OK;
}

HRESULT UnregisterTrassantServer(const std::string& program, REFCLSID clsid) {
    // Any failure here is ignored, so unregistering goes on when the library was never registered;
    // only version 1.0, 64-bit, neutral locale is removed.
    UnRegisterTypeLibForUser(LIBID_Trassant, 1, 0, LOCALE_NEUTRAL, SYS_WIN64);
    LONG r = RegDeleteTreeW(HKEY_CURRENT_USER, (kUserClasses + ClassKey(clsid)).c_str());
    // A missing user key is not an error.
    if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) return FromWin32(r);
    // What RegisterTrassantServer put in HKEY_CLASSES_ROOT itself. With the
    // user's key gone, Windows shows the machine's class there (the real
    // host's setup registers it), and that one stays: a standard user may not
    // remove it, and an administrator's uninstall of the stand-in must not.
    if (ClassNamesProgram(clsid, WideFromUtf8(program)))
        r = RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKey(clsid).c_str());
    // When the machine's class was left alone, r still holds the first delete's result;
    // ERROR_FILE_NOT_FOUND from either delete counts as success.
    return r == ERROR_FILE_NOT_FOUND ? S_OK : FromWin32(r);
}

// Accepts / or - followed by the name in any case, e.g. -regserver matches RegServer; a lone / or
// - never matches.
bool IsServerSwitch(const std::string& arg, const char* name) {
    return arg.size() > 1 && (arg[0] == '/' || arg[0] == '-') &&
           lstrcmpiA(arg.c_str() + 1, name) == 0;
}

// Only stores the settings; nothing is registered until Start.
TrassantLocalServer::TrassantLocalServer(TrassantClientFactory newClient, REFCLSID clsid,
                                         bool embedded)
    : state_(std::make_shared<State>()) {
    state_->clsid = clsid;
    state_->newClient = std::move(newClient);
    state_->embedded = embedded;
}

TrassantLocalServer::~TrassantLocalServer() = default;

HRESULT TrassantLocalServer::Start() {
    // Type info comes first: a program without its embedded library fails here, before anything is
    // registered.
    HRESULT hr = LoadInterfaceInfo(&state_->interfaceInfo);
    if (FAILED(hr)) return hr;
    Registration& reg = tRegistration;
    // The factory's lambdas each hold a copy of this shared_ptr, so State lives as long as the
    // factory does.
    const std::shared_ptr<State> state = state_;
    IClassFactory* factory = NewClassFactory(
        [state](REFIID riid, void** ppv) {
            // An empty client factory, or one that yields null, is reported as E_OUTOFMEMORY.
            ITrassantAutomation* impl = state->newClient ? state->newClient() : nullptr;
            if (!impl) return E_OUTOFMEMORY;
            auto* object = new TServedObject(state, impl);
            const HRESULT answered = object->QueryInterface(riid, ppv);
            // QueryInterface gives the caller its reference and Release drops the constructor's,
            // so a failed QueryInterface deletes the new object.
            object->Release();
            return answered;
        },
        [state](bool lock) {
            // LockServer(TRUE) holds the process the same way a strong connection does; the unlock
            // that brings the count to 0 in an embedded server sets stopped.
            if (lock)
                CoAddRefServerProcess();
            else if (CoReleaseServerProcess() == 0 && state->embedded)
                SetEvent(state->stopped);
        });
    // Suspended until the running object is in the table too, so a client
    // never finds the one without the other.
    hr = CoRegisterClassObject(state_->clsid, factory, CLSCTX_LOCAL_SERVER,
                               REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED, &reg.classCookie);
    // CoRegisterClassObject keeps its own reference to the factory, so this one can go.
    factory->Release();
    if (FAILED(hr)) return hr;
    // A first object is made up front for the running object table. Without a client
    // implementation there is no table entry, and only the factory serves.
    if (ITrassantAutomation* impl = state_->newClient ? state_->newClient() : nullptr) {
        auto* object = new TServedObject(state_, impl);
        reg.runningObject = static_cast<ITrassantAutomation*>(object);
        // Weakly: the table alone does not keep the server running.
        if (FAILED(RegisterActiveObject(reg.runningObject, state_->clsid, ACTIVEOBJECT_WEAK,
                                        &reg.running)))
            reg.running = 0;
    }
    // Resuming makes the class available to clients, and its result is Start's result.
    return CoResumeClassObjects();
}

// Blocks until stopped is set, by Stop or by the last release in an embedded server. It then
// revokes the table entry and the class, drops the first object's reference, and clears the
// record.
void TrassantLocalServer::Run() {
    WaitForSingleObject(state_->stopped, INFINITE);
    Registration& reg = tRegistration;
    if (reg.running) RevokeActiveObject(reg.running, nullptr);
    if (reg.classCookie) CoRevokeClassObject(reg.classCookie);
    if (reg.runningObject) reg.runningObject->Release();
    reg = Registration{};
}

// Only sets the event; the revoking happens in Run, on Run's thread.
void TrassantLocalServer::Stop() {
    SetEvent(state_->stopped);
}

// Takes a reference to each live object under the lock and fires outside it, so a sink's callback
// or an object's last Release during firing does not wait on the list lock. Objects already at
// zero references are skipped.
void TrassantLocalServer::Notify(DISPID dispid) {
    std::vector<TServedObject*> now;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        for (TServedObject* o : state_->objects)
            if (o->TryAddRef()) now.push_back(o);
    }
    for (TServedObject* o : now) {
        o->Fire(dispid);
        // This Release may delete the object, if every client left while it was firing.
        o->Release();
    }
}

} // namespace Trassant_tlb
