#include "hostserver/windows/TrassantLocalServer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <rpc.h>
#include <rpcdcep.h>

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

std::wstring WideGuid(REFGUID g) {
    const std::string text = GuidToString(g);
    return std::wstring(text.begin(), text.end());
}

HRESULT FromWin32(LONG error) {
    return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(error));
}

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

const std::wstring kUserClasses = L"Software\\Classes\\";

// The class's keys under `root` + `prefix`.
HRESULT WriteClassKeys(HKEY root, const std::wstring& prefix, REFCLSID clsid,
                       const std::wstring& program) {
    const std::wstring key = prefix + ClassKey(clsid);
    HRESULT hr;
    if (FAILED(hr = SetDefaultValue(root, key, L"Trassant automation"))) return hr;
    if (FAILED(hr = SetDefaultValue(root, key + L"\\LocalServer32", L"\"" + program + L"\"")))
        return hr;
    if (FAILED(hr = SetDefaultValue(root, key + L"\\TypeLib", WideGuid(LIBID_Trassant)))) return hr;
    return SetDefaultValue(root, key + L"\\Version", L"1.0");
}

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
    std::vector<wchar_t> value(4 * MAX_PATH + 3);
    DWORD size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CLASSES_ROOT, (ClassKey(clsid) + L"\\LocalServer32").c_str(), nullptr,
                     RRF_RT_REG_SZ, nullptr, value.data(), &size) != ERROR_SUCCESS)
        return false;
    return lstrcmpiW(value.data(), (L"\"" + program + L"\"").c_str()) == 0;
}

// The vtable side of the dual interface, from the library the program carries:
// what IDispatch's late-bound calls are dispatched by.
HRESULT LoadInterfaceInfo(ITypeInfo** info) {
    *info = nullptr;
    wchar_t program[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, program, MAX_PATH * 4);
    if (n == 0 || n >= MAX_PATH * 4) return HRESULT_FROM_WIN32(GetLastError());
    ITypeLib* lib = nullptr;
    HRESULT hr = LoadTypeLibEx(program, REGKIND_NONE, &lib);
    if (FAILED(hr)) return hr;
    ITypeInfo* dispatchSide = nullptr;
    hr = lib->GetTypeInfoOfGuid(IID_ITrassantAutomation, &dispatchSide);
    lib->Release();
    if (FAILED(hr)) return hr;
    HREFTYPE ref = 0;
    hr = dispatchSide->GetRefTypeOfImplType(-1, &ref);
    if (SUCCEEDED(hr)) hr = dispatchSide->GetRefTypeInfo(ref, info);
    dispatchSide->Release();
    return hr;
}

class TServedObject;

// The event point of one object. Clients advise and unadvise on COM's
// threads while the computing thread notifies: the sinks are kept under a
// lock, and called outside it, so a sink that unadvises from inside its
// notification (a call back into this process) finds the lock free.
class TServerEventPoint final : public TComObject<IConnectionPoint, IID_IConnectionPoint> {
public:
    explicit TServerEventPoint(IConnectionPointContainer* container) : container_(container) {}

    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override {
        if (!iid) return E_POINTER;
        *iid = DIID_ITrassantAutomationEvents;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** c) override {
        if (!c) return E_POINTER;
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

    void Fire(DISPID dispid) {
        std::vector<Sink> now;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            now = sinks_;
        }
        for (Sink& s : now)
            s.sink->AddRef();
        for (Sink& s : now) {
            DISPPARAMS none{nullptr, nullptr, 0, 0};
            const HRESULT hr = s.sink->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr,
                                              nullptr, nullptr);
            // A client that went away without unadvising hears nothing more.
            if (hr == RPC_E_DISCONNECTED || hr == RPC_E_SERVER_UNAVAILABLE ||
                hr == RPC_E_CALL_FAILED || hr == RPC_E_SERVER_DIED ||
                hr == CO_E_OBJNOTCONNECTED)
                Unadvise(s.cookie);
            s.sink->Release();
        }
    }
    // The container is going: let every sink go.
    void Close() {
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

// What Start registered, for the end to withdraw.
struct Registration {
    DWORD classCookie = 0;
    DWORD running = 0;
    IUnknown* runningObject = nullptr;
};

struct TrassantLocalServer::State {
    CLSID clsid{};
    TrassantClientFactory newClient;
    bool embedded = false;
    std::chrono::milliseconds idleExit{0};
    std::function<bool()> working;
    // Something for Run to look at: a stop, the last client gone.
    HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ITypeInfo* interfaceInfo = nullptr;

    std::atomic<int> stops{0};         // how often Stop() was called
    std::atomic<bool> refusing{false}; // calls answer CO_E_SERVER_STOPPING
    std::atomic<int> callsUnderWay{0};
    std::atomic<long long> lastActivity{0}; // steady clock, ms
    // The clients' connections (and locks) to this process: the count COM
    // keeps of an embedded server, kept here for every server.
    std::atomic<long> served{0};
    std::atomic<bool> hadClient{false};
    // Another host of the class serves the user (the one that holds the
    // mutex): this one stays out of the running object table, serves the
    // clients COM hands it, and ends once it has none.
    bool surplus = false;
    HANDLE hostMutex = nullptr;

    Registration reg; // on the thread that runs the server

    std::mutex mutex;
    std::vector<TServedObject*> objects;
    // References a notification held, let go on the server's thread: the
    // last one ends its object, and an object's end waits for its client's
    // computation, which may be the very thread that notifies, or another
    // that waits to notify meanwhile.
    std::vector<TServedObject*> releasedByServer;
    // The processes that called, each opened once to learn when it ends.
    std::map<DWORD, HANDLE> callers;

    ~State() {
        for (auto& [pid, process] : callers)
            CloseHandle(process);
        if (interfaceInfo) interfaceInfo->Release();
        if (hostMutex) CloseHandle(hostMutex);
        CloseHandle(wake);
    }
};

namespace {

long long SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The process whose call this thread serves now: what the system's RPC knows
// of a local caller. 0 outside a call from another process, or where the
// system does not tell.
DWORD CallerProcess() {
    unsigned long pid = 0;
    if (I_RpcBindingInqLocalClientPID(nullptr, &pid) != RPC_S_OK) return 0;
    return pid == GetCurrentProcessId() ? 0 : static_cast<DWORD>(pid);
}

} // namespace

bool TrassantCallStillWanted() {
    if (CoTestCancel() == RPC_E_CALL_CANCELED) return false;
    const DWORD pid = CallerProcess();
    if (pid == 0) return true;
    // The server's watch holds the process open, so its id names it until then.
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!process) return GetLastError() != ERROR_INVALID_PARAMETER; // no such process
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return !ended;
}

namespace {

void AddServed(TrassantLocalServer::State& s) {
    ++s.served;
    s.hadClient = true;
    if (s.embedded) CoAddRefServerProcess();
}

void ReleaseServed(TrassantLocalServer::State& s) {
    const long left = --s.served;
    if (s.embedded) CoReleaseServerProcess();
    if (left <= 0) SetEvent(s.wake);
}

// One client's object: the entries go to the client's own implementation; the
// object adds the event point, late binding through the type library, the
// count of the clients connected to it from other processes, by which an
// embedded server knows when the last has gone, and the processes that
// called it, by which the server knows when nobody is left to use it. Its
// IUnknown is its own, not TComObject's: three interfaces with an IUnknown each
// answer through one QueryInterface here, which the template would leave to
// forwarders in every base.
class TServedObject final : public ITrassantAutomation,
                            public IConnectionPointContainer,
                            public IExternalConnection {
public:
    TServedObject(std::shared_ptr<TrassantLocalServer::State> state, TrassantClient client)
        : state_(std::move(state)), impl_(client.impl), stop_(std::move(client.stop)),
          point_(new TServerEventPoint(this)) {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->objects.push_back(this);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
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
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        if (!state_->interfaceInfo) return E_NOTIMPL;
        return DispGetIDsOfNames(state_->interfaceInfo, names, count, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception,
                                     UINT* argError) override {
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        if (!state_->interfaceInfo) return E_NOTIMPL;
        return DispInvoke(static_cast<ITrassantAutomation*>(this), state_->interfaceInfo, id, flags,
                          params, result, exception, argError);
    }

    // One entry's call: refused while the host stops, counted while it runs
    // (the host waits for it before it ends, and is not idle meanwhile), and
    // the object kept alive through it even if its client goes meanwhile.
    class Call {
    public:
        explicit Call(TServedObject* o) : o_(o) {
            TrassantLocalServer::State& s = *o_->state_;
            ++s.callsUnderWay;
            if (s.refusing) {
                --s.callsUnderWay;
                o_ = nullptr;
                return;
            }
            o_->AddRef();
            s.lastActivity = SteadyMs();
            o_->NoteCaller(CallerProcess());
        }
        ~Call() {
            if (!o_) return;
            TrassantLocalServer::State& s = *o_->state_;
            s.lastActivity = SteadyMs();
            --s.callsUnderWay;
            o_->Release();
        }
        explicit operator bool() const { return o_ != nullptr; }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        TServedObject* o_;
    };

#define TRASSANT_SERVED_CALL(expression)                                                           \
    Call call(this);                                                                               \
    if (!call) return CO_E_SERVER_STOPPING;                                                        \
    return expression;
#define TRASSANT_PROP_RO(number, name, type)                                                       \
    HRESULT STDMETHODCALLTYPE get_##name(type* Value) override {                                   \
        TRASSANT_SERVED_CALL(impl_->get_##name(Value))                                             \
    }
#define TRASSANT_PROP_RW(number, name, type)                                                       \
    HRESULT STDMETHODCALLTYPE get_##name(type* Value) override {                                   \
        TRASSANT_SERVED_CALL(impl_->get_##name(Value))                                             \
    }                                                                                              \
    HRESULT STDMETHODCALLTYPE set_##name(type Value) override {                                    \
        TRASSANT_SERVED_CALL(impl_->set_##name(Value))                                             \
    }
#define TRASSANT_METHOD(number, name, arity, params)                                               \
    HRESULT STDMETHODCALLTYPE name(TRASSANT_PARAMS(arity, params)) override {                      \
        TRASSANT_SERVED_CALL(impl_->name(TRASSANT_ARGS(arity)))                                    \
    }
#include "host/Trassant_tlb.def"
#undef TRASSANT_SERVED_CALL

    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** e) override {
        if (e) *e = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
        if (!point) return E_POINTER;
        *point = nullptr;
        if (riid != DIID_ITrassantAutomationEvents) return CONNECT_E_NOCONNECTION;
        NoteCaller(CallerProcess());
        point_->AddRef();
        *point = point_;
        return S_OK;
    }

    DWORD STDMETHODCALLTYPE AddConnection(DWORD kind, DWORD) override {
        if (!(kind & EXTCONN_STRONG)) return connections_;
        AddServed(*state_);
        return ++connections_;
    }
    DWORD STDMETHODCALLTYPE ReleaseConnection(DWORD kind, DWORD, BOOL) override {
        if (!(kind & EXTCONN_STRONG)) return connections_;
        // Not below 0: the server may have let the connections go itself,
        // for a client that ended (DropConnections).
        DWORD n = connections_.load();
        while (n != 0)
            if (connections_.compare_exchange_weak(n, n - 1)) {
                ReleaseServed(*state_);
                return n - 1;
            }
        return 0;
    }

    void Fire(DISPID dispid) { point_->Fire(dispid); }
    // A reference, unless the object is already on its way out (its last
    // Release ran and its destructor waits for the list's lock).
    bool TryAddRef() {
        ULONG n = refs_.load();
        while (n != 0)
            if (refs_.compare_exchange_weak(n, n + 1)) return true;
        return false;
    }
    // From the server's thread, outside the object's calls.
    void StopWork(TrassantClientStop what) {
        if (stop_) stop_(what);
    }
    // The connections of clients that ended, which the system may never let
    // go of itself, as if they had let go.
    void DropConnections() {
        for (DWORD n = connections_.exchange(0); n > 0; --n)
            ReleaseServed(*state_);
    }
    // `pid` called this object (0: not another process). It is watched
    // until it ends.
    void NoteCaller(DWORD pid) {
        if (!pid) return;
        std::lock_guard<std::mutex> lock(state_->mutex);
        for (DWORD known : callers_)
            if (known == pid) return;
        auto& watched = state_->callers;
        if (watched.find(pid) == watched.end()) {
            HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
            if (!process) return; // gone already, or not ours to watch
            watched.emplace(pid, process);
        }
        callers_.push_back(pid);
    }
    // Under the server's lock: forgets the processes that ended; true when
    // they were the last that had called this object.
    bool ForgetCallers(const std::vector<DWORD>& ended) {
        const std::size_t before = callers_.size();
        std::erase_if(callers_, [&](DWORD pid) {
            return std::find(ended.begin(), ended.end(), pid) != ended.end();
        });
        return before != 0 && callers_.empty();
    }

private:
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
    std::function<void(TrassantClientStop)> stop_;
    TServerEventPoint* point_;
    std::vector<DWORD> callers_; // under the server's lock
};

// The objects alive now, each with a reference of the caller's.
std::vector<TServedObject*> LiveObjects(TrassantLocalServer::State& s) {
    std::vector<TServedObject*> now;
    std::lock_guard<std::mutex> lock(s.mutex);
    for (TServedObject* o : s.objects)
        if (o->TryAddRef()) now.push_back(o);
    return now;
}

// A new object for a client; nullptr when the factory makes none.
TServedObject* NewServedObject(const std::shared_ptr<TrassantLocalServer::State>& state) {
    if (!state->newClient) return nullptr;
    TrassantClient client = state->newClient();
    if (!client.impl) return nullptr;
    return new TServedObject(state, std::move(client));
}

// Puts an object of its own in the running object table. Weakly: the table
// alone does not keep the server running.
void RegisterRunningObject(const std::shared_ptr<TrassantLocalServer::State>& state) {
    Registration& reg = state->reg;
    TServedObject* object = NewServedObject(state);
    if (!object) return;
    reg.runningObject = static_cast<ITrassantAutomation*>(object);
    if (FAILED(RegisterActiveObject(reg.runningObject, state->clsid, ACTIVEOBJECT_WEAK,
                                    &reg.running)))
        reg.running = 0;
}

// Takes the class and the running object away from new clients.
void Withdraw(TrassantLocalServer::State& s) {
    // A host that starts from now on serves the user as the first.
    if (s.hostMutex) {
        ReleaseMutex(s.hostMutex);
        CloseHandle(s.hostMutex);
        s.hostMutex = nullptr;
    }
    Registration& reg = s.reg;
    if (reg.running) RevokeActiveObject(reg.running, nullptr);
    reg.running = 0;
    if (reg.classCookie) {
        CoSuspendClassObjects();
        CoRevokeClassObject(reg.classCookie);
    }
    reg.classCookie = 0;
}

// Lets a client's object go as if every client had released it: its work
// given up, its stubs disconnected (their references with them), its
// connections uncounted.
void Disconnect(TServedObject* o, TrassantClientStop what) {
    o->StopWork(what);
    CoDisconnectObject(static_cast<ITrassantAutomation*>(o), 0);
    o->DropConnections();
}

// The objects whose every calling process has ended are let go, their work
// given up (nobody waits for its results, and an export they no longer expect
// must not replace an older file). The running object is replaced by a new
// one while the server takes clients.
void LetGoOfEndedClients(const std::shared_ptr<TrassantLocalServer::State>& state) {
    TrassantLocalServer::State& s = *state;
    std::vector<TServedObject*> orphans;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        std::vector<DWORD> ended;
        for (auto it = s.callers.begin(); it != s.callers.end();)
            if (WaitForSingleObject(it->second, 0) == WAIT_OBJECT_0) {
                ended.push_back(it->first);
                CloseHandle(it->second);
                it = s.callers.erase(it);
            } else {
                ++it;
            }
        if (ended.empty()) return;
        for (TServedObject* o : s.objects)
            if (o->ForgetCallers(ended) && o->TryAddRef()) orphans.push_back(o);
    }
    for (TServedObject* o : orphans) {
        const bool running = s.reg.runningObject == static_cast<ITrassantAutomation*>(o);
        if (running) {
            if (s.reg.running) RevokeActiveObject(s.reg.running, nullptr);
            s.reg.running = 0;
            s.reg.runningObject = nullptr;
        }
        Disconnect(o, TrassantClientStop::Everything);
        if (running) {
            o->Release(); // the table's
            // Only while the class is offered: a host on its way out stays out.
            if (!s.refusing && !s.surplus && s.reg.classCookie) RegisterRunningObject(state);
        }
        o->Release();
    }
}

// Lets go of the references the notifications handed over.
void ReleaseHandedOver(TrassantLocalServer::State& s) {
    std::vector<TServedObject*> now;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        now.swap(s.releasedByServer);
    }
    for (TServedObject* o : now)
        o->Release();
}

// Hands this thread's window messages on while it waits, up to `ms`, for
// `wake` or a message.
void WaitAndDispatch(HANDLE wake, DWORD ms) {
    if (MsgWaitForMultipleObjects(1, &wake, FALSE, ms, QS_ALLINPUT) != WAIT_OBJECT_0 + 1) return;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// How often the server looks at its clients' processes and its idle time.
constexpr DWORD kLookEveryMs = 50;
// A host that another serves beside it waits this long for the client COM
// started it for.
constexpr long long kSurplusGraceMs = 5000;
// What the replies of the last calls are given to leave before the objects
// are disconnected and the process ends.
constexpr DWORD kReplyGraceMs = 300;
// An embedded host whose last client has gone waits this long for another
// before it withdraws its class: clients that start together (a window and
// its first run, a script's calls one after another) find it still there
// rather than one going away under their activation.
constexpr long long kLastClientGraceMs = 2000;
// A host COM started that no client has asked for an object in this long
// ends (the client it was started for took another host's class).
constexpr long long kUnusedGraceMs = 20000;
// How long a host that is due to end still serves after it withdrew its class.
constexpr long long kLingerMs = 1000;

} // namespace

HRESULT RegisterTrassantServer(const std::string& program, REFCLSID clsid) {
    const std::wstring path = WideFromUtf8(program);
    ITypeLib* lib = nullptr;
    HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &lib);
    if (FAILED(hr)) return hr;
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
    UnRegisterTypeLibForUser(LIBID_Trassant, 1, 0, LOCALE_NEUTRAL, SYS_WIN64);
    LONG r = RegDeleteTreeW(HKEY_CURRENT_USER, (kUserClasses + ClassKey(clsid)).c_str());
    if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) return FromWin32(r);
    // What RegisterTrassantServer put in HKEY_CLASSES_ROOT itself. With the
    // user's key gone, Windows shows the machine's class there (the real
    // host's setup registers it), and that one stays: a standard user may not
    // remove it, and an administrator's uninstall of the stand-in must not.
    if (ClassNamesProgram(clsid, WideFromUtf8(program)))
        r = RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKey(clsid).c_str());
    return r == ERROR_FILE_NOT_FOUND ? S_OK : FromWin32(r);
}

bool IsServerSwitch(const std::string& arg, const char* name) {
    return arg.size() > 1 && (arg[0] == '/' || arg[0] == '-') &&
           lstrcmpiA(arg.c_str() + 1, name) == 0;
}

TrassantLocalServer::TrassantLocalServer(TrassantClientFactory newClient, REFCLSID clsid,
                                         bool embedded)
    : state_(std::make_shared<State>()) {
    state_->clsid = clsid;
    state_->newClient = std::move(newClient);
    state_->embedded = embedded;
}

TrassantLocalServer::~TrassantLocalServer() {
    // What was notified after Run returned.
    ReleaseHandedOver(*state_);
}

void TrassantLocalServer::SetIdleExit(std::chrono::milliseconds after,
                                      std::function<bool()> working) {
    state_->idleExit = after;
    state_->working = std::move(working);
}

HRESULT TrassantLocalServer::Start() {
    HRESULT hr = LoadInterfaceInfo(&state_->interfaceInfo);
    if (FAILED(hr)) return hr;
    State& s = *state_;
    s.lastActivity = SteadyMs();
    // One host serves a user's session: the first to take the mutex. COM may
    // start several at once for clients that ask at once.
    const std::wstring mutexName = L"Local\\trassant-host-" + WideGuid(s.clsid);
    s.hostMutex = CreateMutexW(nullptr, TRUE, mutexName.c_str());
    if (s.hostMutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(s.hostMutex);
        s.hostMutex = nullptr;
        s.surplus = true;
    }
    const std::shared_ptr<State> state = state_;
    IClassFactory* factory = NewClassFactory(
        [state](REFIID riid, void** ppv) {
            if (state->refusing) return CO_E_SERVER_STOPPING;
            TServedObject* object = NewServedObject(state);
            if (!object) return E_OUTOFMEMORY;
            object->NoteCaller(CallerProcess());
            state->lastActivity = SteadyMs();
            const HRESULT answered = object->QueryInterface(riid, ppv);
            object->Release();
            return answered;
        },
        [state](bool lock) {
            if (lock)
                AddServed(*state);
            else
                ReleaseServed(*state);
        });
    // Suspended until the running object is in the table too, so a client
    // never finds the one without the other.
    hr = CoRegisterClassObject(s.clsid, factory, CLSCTX_LOCAL_SERVER,
                               REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED, &s.reg.classCookie);
    factory->Release();
    if (FAILED(hr)) return hr;
    if (!s.surplus) RegisterRunningObject(state_);
    return CoResumeClassObjects();
}

TrassantServerEnd TrassantLocalServer::Run() {
    State& s = *state_;
    const long long started = SteadyMs();
    long long withdrawnAt = 0; // when the class was withdrawn for an end of its own
    TrassantServerEnd end = TrassantServerEnd::Stopped;
    for (;;) {
        WaitAndDispatch(s.wake, kLookEveryMs);
        ReleaseHandedOver(s);
        LetGoOfEndedClients(state_);
        if (s.stops > 0) break;
        const bool quiet = s.callsUnderWay == 0 && !(s.working && s.working());
        const long long now = SteadyMs();
        if (!quiet) s.lastActivity = now;
        std::optional<TrassantServerEnd> due;
        if (s.embedded && s.hadClient && s.served <= 0 && quiet &&
            now - s.lastActivity >= kLastClientGraceMs)
            due = TrassantServerEnd::LastClient;
        // Started by COM for a client that went to another host, or away:
        // nobody will come for it, whatever the idle time says.
        else if (s.embedded && !s.hadClient && quiet && now - started >= kUnusedGraceMs)
            due = TrassantServerEnd::LastClient;
        else if (s.idleExit.count() > 0 && quiet && now - s.lastActivity >= s.idleExit.count())
            due = TrassantServerEnd::Idle;
        if (s.surplus) {
            // Its class stays offered until it ends: withdrawing it would
            // disconnect it from a client that took it a moment before.
            if (!due && (s.hadClient || now - started >= kSurplusGraceMs) && s.served <= 0 && quiet)
                due = TrassantServerEnd::Surplus;
        }
        if (!due) continue;
        // A client may have taken the class a moment before it was withdrawn
        // and ask it for an object only now: it is served, and the host goes
        // on (without the class) until it is due to end again. Ended at once,
        // that client's activation would fail, as COM under Wine does not
        // start another host for it.
        if (s.reg.classCookie || s.reg.running) {
            Withdraw(s);
            withdrawnAt = now;
        }
        if (now - withdrawnAt >= kLingerMs) {
            end = *due;
            break;
        }
    }

    // Stopping in order: nobody new, the computations given up, the calls
    // under way answered, then every client's object let go.
    s.refusing = true;
    Withdraw(s);
    bool abandoned = false;
    for (TServedObject* o : LiveObjects(s)) {
        o->StopWork(TrassantClientStop::Computing);
        o->Release();
    }
    const bool answering = s.callsUnderWay > 0;
    while (s.callsUnderWay > 0) {
        if (!abandoned && s.stops >= 2) {
            abandoned = true;
            for (TServedObject* o : LiveObjects(s)) {
                o->StopWork(TrassantClientStop::Everything);
                o->Release();
            }
        }
        WaitAndDispatch(s.wake, 50);
        ReleaseHandedOver(s);
        LetGoOfEndedClients(state_);
    }
    // A call counts as answered once the object returns from it; its reply
    // still has to leave the process.
    if (answering) Sleep(kReplyGraceMs);
    for (TServedObject* o : LiveObjects(s)) {
        Disconnect(o, abandoned ? TrassantClientStop::Everything : TrassantClientStop::Computing);
        o->Release();
    }
    if (s.reg.runningObject) s.reg.runningObject->Release();
    s.reg.runningObject = nullptr;
    ReleaseHandedOver(s);
    return end;
}

void TrassantLocalServer::Stop() {
    State& s = *state_;
    s.refusing = true;
    if (++s.stops >= 2)
        for (TServedObject* o : LiveObjects(s)) {
            o->StopWork(TrassantClientStop::Everything);
            o->Release();
        }
    SetEvent(s.wake);
}

void TrassantLocalServer::StopAndFinish(std::chrono::milliseconds bound) {
    const std::shared_ptr<State> keep = state_;
    State& s = *keep;
    const auto answered = [&] {
        const long long until = SteadyMs() + bound.count();
        while (s.callsUnderWay > 0 && SteadyMs() < until)
            Sleep(20);
        return s.callsUnderWay == 0;
    };
    Stop();
    if (answered()) return;
    Stop();
    answered();
}

void TrassantLocalServer::Notify(DISPID dispid) {
    State& s = *state_;
    const std::vector<TServedObject*> now = LiveObjects(s);
    for (TServedObject* o : now)
        o->Fire(dispid);
    // Not let go here: a client may have released its object during its
    // notification, and this thread (a computation's, holding the host's
    // notifier) must not be the one to end it.
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.releasedByServer.insert(s.releasedByServer.end(), now.begin(), now.end());
    }
    SetEvent(s.wake);
}

} // namespace Trassant_tlb
