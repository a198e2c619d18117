// An in-process stand-in for the host's automation object: every entry is
// logged, answers the HRESULT set for it (S_OK otherwise) and, for a read,
// leaves a sample value unless told not to. Its connection point lets tests
// fire notifications at the advised component.
#pragma once

#include <atomic>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/Trassant_tlb.h"
#include "platform/com/Bstr.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/rtl/Strings.h"
#include "tests/support/DispatchStub.h"

namespace fake {

using namespace Trassant_tlb;

// The values a read leaves behind.
inline constexpr LONG kLong = 17;
inline constexpr DOUBLE kDouble = 2.5;
inline const char16_t kText[] = u"остаток";
inline constexpr LONG kVariantLong = 5;

// One object serves both ITrassantAutomation (with IDispatch from NoDispatch) and
// IConnectionPointContainer, and both interfaces share the single count in refs_.
class FakeHost final : public testsupport::NoDispatch<ITrassantAutomation>,
                       public IConnectionPointContainer {
public:
    FakeHost()
        : point_(static_cast<ITrassantAutomation*>(this), this, DIID_ITrassantAutomationEvents) {}
    // Copying is deleted because the object deletes itself on its last Release, and point_ was
    // built with pointers to this instance.
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    // Test settings.
    std::map<std::string, HRESULT> results; // entry name -> HRESULT
    bool leaveValues = true;                // reads fill their value
    bool refuseAutomation = false;          // QueryInterface refuses ITrassantAutomation
    bool refuseUnknown = false;             // QueryInterface refuses IUnknown
    bool offerEvents = true;                // has the connection-point container
    std::vector<std::string> log;           // "get_GroupsNum", "set_GroupIndex(5)", ...

    ULONG Refs() const { return refs_; }
    TConnectionPoint& Point() { return point_; }

    // IUnknown, IDispatch and ITrassantAutomation all give the same ITrassantAutomation pointer.
    // IDispatch is granted even when refuseAutomation is set. Each success takes one reference
    // that the caller must Release.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if ((riid == IID_IUnknown && !refuseUnknown) || riid == IID_IDispatch ||
            (riid == IID_ITrassantAutomation && !refuseAutomation))
            *ppv = static_cast<ITrassantAutomation*>(this);
        else if (riid == IID_IConnectionPointContainer && offerEvents)
            *ppv = static_cast<IConnectionPointContainer*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    // The object deletes itself when the count reaches zero. Because refs_ starts at 1, a FakeHost
    // nobody has queried goes away with a single Release.
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    // Only the events interface is found. The point's own AddRef runs because the caller will
    // Release the pointer it receives.
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override {
        if (!ppCP) return E_POINTER;
        *ppCP = nullptr;
        if (riid != DIID_ITrassantAutomationEvents) return CONNECT_E_NOCONNECTION;
        point_.AddRef();
        *ppCP = &point_;
        return S_OK;
    }

// Including Trassant_tlb.def with these three macros defined generates one override per entry.
// Read-only properties get only a getter; read-write ones get a getter and a setter. Getters go
// through Read, while setters and methods go through Called.
#define TRASSANT_PROP_RO(number, name, type)                                                       \
    HRESULT get_##name(type* Value) override {                                                     \
        return Read("get_" #name, Value);                                                          \
    }
#define TRASSANT_PROP_RW(number, name, type)                                                       \
    HRESULT get_##name(type* Value) override {                                                     \
        return Read("get_" #name, Value);                                                          \
    }                                                                                              \
    HRESULT set_##name(type Value) override {                                                      \
        return Called("set_" #name)(Value);                                                        \
    }
#define TRASSANT_METHOD(number, name, arity, params)                                               \
    HRESULT name(TRASSANT_PARAMS(arity, params)) override {                                        \
        return Called(#name)(TRASSANT_ARGS(arity));                                                \
    }
#include "host/Trassant_tlb.def"

private:
    // The destructor is private, so only Release can destroy the object. UnadviseAll drops any
    // sinks still advised before point_ itself is destroyed.
    ~FakeHost() {
        point_.UnadviseAll();
    }

    // An entry missing from results answers S_OK. For example, with results = {{"set_GroupIndex",
    // E_FAIL}}, set_TripIndex still returns S_OK.
    HRESULT ResultOf(const std::string& entry) const {
        auto it = results.find(entry);
        return it == results.end() ? S_OK : it->second;
    }
    void Leave(LONG* v) {
        *v = kLong;
    }
    void Leave(DOUBLE* v) {
        *v = kDouble;
    }
    // A new BSTR is allocated on every read, and the caller must free it.
    void Leave(BSTR* v) {
        *v = BstrFromText(kText);
    }
    // Only vt and lVal are written; whatever the VARIANT held before is not cleared.
    void Leave(VARIANT* v) {
        v->vt = VT_I4;
        v->lVal = kVariantLong;
    }
    // The bare entry name is logged, without parentheses. The value is filled before the HRESULT
    // is looked up, so a failing read can still hand back a sample value. With leaveValues false,
    // *value stays untouched.
    template <class T> HRESULT Read(const char* entry, T* value) {
        log.push_back(entry);
        if (leaveValues) Leave(value);
        return ResultOf(entry);
    }

    static void Put(std::ostringstream& out, LONG v) {
        out << v;
    }
    static void Put(std::ostringstream& out, DOUBLE v) {
        out << v;
    }
    static void Put(std::ostringstream& out, BSTR v) {
        out << ToUtf8(TextFromBstr(v));
    }
    // A VARIANT argument is logged only by its type code, so a VT_I4 prints as "vt3".
    static void Put(std::ostringstream& out, const VARIANT& v) {
        out << "vt" << v.vt;
    }
    // Logs "Name(a,b,...)" and answers the entry's HRESULT.
    struct Call {
        FakeHost* host;
        const char* entry;
        // The fold writes the separator before each argument and then sets it to ",". So
        // set_GroupIndex(5) logs "set_GroupIndex(5)", and a call without arguments logs
        // "WaitForInitializing()". The (void)sep keeps an empty pack from leaving sep unused.
        template <class... A> HRESULT operator()(A... args) const {
            std::ostringstream out;
            out << entry << '(';
            const char* sep = "";
            ((out << sep, Put(out, args), sep = ","), ...);
            (void)sep;
            out << ')';
            host->log.push_back(out.str());
            return host->ResultOf(entry);
        }
    };
    // The returned Call is bound to this host, which lets the macros write Called(name)(args...).
    Call Called(const char* entry) {
        return Call{this, entry};
    }

    // The count starts at 1 for the creator's reference and is atomic, so concurrent AddRef and
    // Release calls lose no counts.
    std::atomic<ULONG> refs_{1};
    TConnectionPoint point_;
};

} // namespace fake
