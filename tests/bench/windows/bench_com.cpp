// Figures of the Windows build under Wine (Wine is not Windows: no goal, just
// the figures), against trassant-host.exe started by COM with its demo fleet:
//
//  - one entry read (GroupsNum) through the client component, with its
//    failed-call check, against the same read through the raw interface
//    pointer, in the same run: what our layer adds to COM;
//  - the vehicle list's walk (the fill's calls) over and over: calls per second.
//
//   bench_com [READS] [WALKS]      (defaults 2000 and 20)
//
// Registers trassant-host.exe beside it for the user first (/RegServer).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/Trassant_ocx.h"
#include "platform/com/Apartment.h"
#include "platform/com/HResult.h"
#include "platform/win/Files.h"
#include "selection/CarsWalk.h"

namespace {

using namespace Trassant_tlb;
using Clock = std::chrono::steady_clock;

// Counts the calls that pass through it to the host's proxy.
class TCountingAutomation final : public ITrassantAutomation {
public:
    // Holds a reference on the wrapped proxy for its own life. It starts at one reference of its
    // own (refs_ is initialised to 1), and Release returns that reference.
    explicit TCountingAutomation(ITrassantAutomation* inner) : inner_(inner) { inner_->AddRef(); }
    // Counts only the typed property and method calls generated below. IUnknown and IDispatch
    // calls pass through uncounted.
    std::atomic<long long> calls{0};

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        // Answers for its own three interfaces with itself, so callers keep going through the
        // counter. Any other IID is handed to inner_, and calls on what that returns bypass the
        // count.
        if (riid == IID_ITrassantAutomation || riid == IID_IUnknown || riid == IID_IDispatch) {
            *ppv = static_cast<ITrassantAutomation*>(this);
            AddRef();
            return S_OK;
        }
        return inner_->QueryInterface(riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    // left is taken from the decrement, so the return value is not read from the object after
    // delete. inner_ is released before the wrapper goes.
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) {
            inner_->Release();
            delete this;
        }
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override { return inner_->GetTypeInfoCount(n); }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT i, LCID l, ITypeInfo** t) override {
        return inner_->GetTypeInfo(i, l, t);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID r, LPOLESTR* n, UINT c, LCID l, DISPID* d) override {
        return inner_->GetIDsOfNames(r, n, c, l, d);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID d, REFIID r, LCID l, WORD f, DISPPARAMS* p, VARIANT* v,
                                     EXCEPINFO* e, UINT* a) override {
        return inner_->Invoke(d, r, l, f, p, v, e, a);
    }
// The interface definition file expands each property and method through these three macros. Every
// generated override therefore bumps calls and forwards unchanged, and a read-write property gets
// both getter and setter.
#define TRASSANT_PROP_RO(number, name, type)                                                       \
    HRESULT STDMETHODCALLTYPE get_##name(type* Value) override {                                   \
        ++calls;                                                                                   \
        return inner_->get_##name(Value);                                                          \
    }
#define TRASSANT_PROP_RW(number, name, type)                                                       \
    TRASSANT_PROP_RO(number, name, type)                                                           \
    HRESULT STDMETHODCALLTYPE set_##name(type Value) override {                                    \
        ++calls;                                                                                   \
        return inner_->set_##name(Value);                                                          \
    }
#define TRASSANT_METHOD(number, name, arity, params)                                               \
    HRESULT STDMETHODCALLTYPE name(TRASSANT_PARAMS(arity, params)) override {                      \
        ++calls;                                                                                   \
        return inner_->name(TRASSANT_ARGS(arity));                                                 \
    }
#include "host/Trassant_tlb.def"

private:
    // Private, so the object can only be destroyed through Release.
    ~TCountingAutomation() = default;
    std::atomic<ULONG> refs_{1};
    ITrassantAutomation* inner_;
};

// Discards everything WalkCars hands over, so the timed walk is the calls alone, with no list
// being filled.
struct NoReceiver final : TCarsWalkReceiver {
    void GroupsCounted(std::int32_t) override {}
    void GroupFileName(const UnicodeString&) override {}
    void GroupName(const UnicodeString&) override {}
    void GroupCars(std::vector<TCarEntry>&) override {}
};

// Takes the vector by value so the caller's timed order is kept. For an even size it picks the
// upper middle: with 20 blocks, element 10 of the sorted copy.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// For example, 100 calls in 2.5 ms come to 25 µs per call.
double MicrosPerCall(Clock::duration d, int calls) {
    return std::chrono::duration<double, std::micro>(d).count() / calls;
}

} // namespace

int main(int argc, char** argv) {
    const int reads = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int walks = argc > 2 ? std::atoi(argv[2]) : 20;
    // The host is expected beside this executable. The registration run is waited for to its end
    // before COM starts, so the first component call can find the registration.
    const std::string host = ExtractFileDir(GetModuleFileName()) + "\\trassant-host.exe";
    std::string line = "\"" + host + "\" /RegServer";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi)) {
        std::fprintf(stderr, "bench_com: cannot run %s\n", host.c_str());
        return 1;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);

    CoInitialize(nullptr);
    {
        TObjectPtr<TTrassantAutomation> component(new TTrassantAutomation(nullptr));
        const auto started = Clock::now();
        // Timed on its own and printed apart, so the host's start never enters the per-call
        // medians below.
        component->get_GroupsNum(); // COM starts the host (and it makes its demo fleet)
        std::printf("first call, the host started by COM: %.0f ms\n",
                    std::chrono::duration<double, std::milli>(Clock::now() - started).count());
        // The component and raw reach the same host object, so the ratio of their medians is the
        // component layer's own cost.
        ITrassantAutomation* raw = component->GetDefaultInterface().get();

        // Blocks of each kind in turn, so both see the same machine.
        constexpr int kBlock = 100;
        std::vector<double> viaComponent, viaPointer;
        // With the default 2000 reads this makes 20 blocks of each kind. A count that is not a
        // multiple of 100 rounds up to whole blocks: 250 gives 3 blocks of 100.
        for (int done = 0; done < reads; done += kBlock) {
            auto t0 = Clock::now();
            for (int i = 0; i < kBlock; ++i)
                component->get_GroupsNum();
            viaComponent.push_back(MicrosPerCall(Clock::now() - t0, kBlock));
            t0 = Clock::now();
            // Neither loop checks the result, so both do the same work apart from the layer being
            // measured.
            LONG v = 0;
            for (int i = 0; i < kBlock; ++i)
                raw->get_GroupsNum(&v);
            viaPointer.push_back(MicrosPerCall(Clock::now() - t0, kBlock));
        }
        const double c = Median(viaComponent), p = Median(viaPointer);
        std::printf("GroupsNum through the component: %.1f us per call (median of %zu blocks)\n", c,
                    viaComponent.size());
        std::printf("GroupsNum through the raw pointer: %.1f us per call\n", p);
        std::printf("ratio component / pointer: %.3f\n", c / p);

        // The fill's walk, counted call by call on its way to the proxy.
        auto* counting = new TCountingAutomation(raw);
        TObjectPtr<TTrassantAutomation> walker(new TTrassantAutomation(nullptr));
        // A second component, connected to the counter rather than to the raw pointer, makes every
        // call of the walk land in counting->calls.
        walker->ConnectTo(ITrassantAutomationPtr(counting));
        NoReceiver receiver;
        const auto t0 = Clock::now();
        for (int i = 0; i < walks; ++i)
            WalkCars(*walker, receiver);
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        // The count covers all walks together. For example, 40000 calls in 2 s print 20000 calls
        // per second.
        std::printf("the list's walk: %lld calls in %.2f s, %.0f calls per second\n",
                    counting->calls.load(), seconds, counting->calls.load() / seconds);
    }
    // Comes after the inner block, so both components are destroyed while COM is still
    // initialised.
    CoUninitialize();
    return 0;
}
