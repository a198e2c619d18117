/*
 * Wraps an ITrassantAutomation object so that each entry point generated from Trassant_tlb.def
 * counts its call, may fail on purpose, forwards to the inner object and logs a line. Create makes
 * a wrapper with new Shared state: the settings, the journal file, the counters and the mutex.
 * Wrap makes another wrapper over that same state, so call numbers and per-entry counts run across
 * every wrapper made from one Create. IDispatch calls go straight to the inner object, uncounted
 * and unlogged. The Text overloads turn arguments and results into journal text.
 */
#include "hostapp/CallJournal.h"

#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <stdexcept>
#include <thread>

#include "hostapp/HostSystem.h"
#include "hostapp/Utf8Text.h"
#include "platform/com/Bstr.h"
#include "platform/com/HResult.h"
#include "platform/rtl/Strings.h"

namespace hostapp {

namespace {

// Built once from the same list as the wrappers, so these names match the entry strings that
// Injected receives. A read-write property gives both get_ and set_.
const std::set<std::string>& EntryNames() {
    static const std::set<std::string> names = {
#define TRASSANT_PROP_RO(number, name, type) "get_" #name,
#define TRASSANT_PROP_RW(number, name, type) "get_" #name, "set_" #name,
#define TRASSANT_METHOD(number, name, arity, params) #name,
#include "host/Trassant_tlb.def"
    };
    return names;
}

std::string Text(LONG v) {
    return std::to_string(v);
}
std::string Text(DOUBLE v) {
    char buf[64];
    // Seventeen significant digits restore any double exactly: 0.1 prints as 0.10000000000000001.
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}
// A text argument or value keeps its first kJournalTextLimit characters, and
// its length is noted: one huge call must not grow the journal by megabytes.
std::string Text(BSTR v) {
    if (!v) return "null";
    const std::string whole = ToUtf8(TextFromBstr(v));
    std::size_t length = 0;
    const std::string_view kept = Utf8Prefix(whole, kJournalTextLimit, &length);
    std::string out = "\"";
    // Quotes and backslashes are escaped and control bytes become \xNN (a newline is \x0a). Bytes
    // from 0x80 up pass through, so UTF-8 stays readable.
    for (char c : kept) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(c));
            out += buf;
        } else {
            out += c;
        }
    }
    out += '"';
    // The note appears only when the text was cut, and it gives the length of the whole text.
    if (kept.size() < whole.size()) out += "... (" + std::to_string(length) + " characters)";
    return out;
}
// Only VT_I4, VT_R8 and VT_BSTR show their value, and any other type shows its type number: an
// empty VARIANT prints as VARIANT(vt=0).
std::string Text(const VARIANT& v) {
    switch (v.vt) {
    case VT_I4:
        return "VARIANT(" + Text(v.lVal) + ")";
    case VT_R8:
        return "VARIANT(" + Text(v.dblVal) + ")";
    case VT_BSTR:
        return "VARIANT(" + Text(v.bstrVal) + ")";
    default:
        return "VARIANT(vt=" + std::to_string(v.vt) + ")";
    }
}

std::string Join() {
    return {};
}
// A fold expression joins the texts with ", ": Join(3, 2.5) gives "3, 2.5". The empty overload
// above serves methods with no arguments.
template <class T, class... R> std::string Join(const T& first, const R&... rest) {
    std::string s = Text(first);
    ((s += ", " + Text(rest)), ...);
    return s;
}

} // namespace

bool IsEntryName(const std::string& name) {
    return EntryNames().count(name) != 0;
}

TCallJournal* TCallJournal::Create(Trassant_tlb::ITrassantAutomation* inner,
                                   const JournalSettings& settings) {
    auto shared = std::make_shared<Shared>();
    shared->settings = settings;
    // With no journal path nothing is logged, but the injected faults still apply. A journal that
    // cannot be opened throws rather than run unrecorded.
    if (!settings.journalPath.empty()) {
        shared->journal = sys::OpenAppend(settings.journalPath);
        if (!shared->journal)
            throw std::runtime_error("не удалось открыть журнал " + settings.journalPath + ": " +
                                     std::strerror(errno));
    }
    return new TCallJournal(inner, std::move(shared));
}

TCallJournal* TCallJournal::Wrap(Trassant_tlb::ITrassantAutomation* inner) {
    return new TCallJournal(inner, shared_);
}

TCallJournal::TCallJournal(Trassant_tlb::ITrassantAutomation* inner, std::shared_ptr<Shared> shared)
    : inner_(inner), shared_(std::move(shared)) {
    // The wrapper holds one reference to the inner object for its lifetime and releases it in the
    // destructor.
    inner_->AddRef();
}

TCallJournal::~TCallJournal() {
    inner_->Release();
}

// The inner object decides which interfaces are supported, and its pointer is released at once.
// The pointer handed out is always this wrapper, so a client never reaches the inner object
// unwrapped.
HRESULT TCallJournal::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    void* probe = nullptr;
    const HRESULT hr = inner_->QueryInterface(riid, &probe);
    if (FAILED(hr)) {
        *ppv = nullptr;
        return hr;
    }
    static_cast<IUnknown*>(probe)->Release();
    *ppv = static_cast<Trassant_tlb::ITrassantAutomation*>(this);
    AddRef();
    return S_OK;
}

// Dispatch calls are passed straight on, so calls made through Invoke bypass counting, faults and
// the journal.
HRESULT TCallJournal::GetTypeInfoCount(UINT* pctinfo) {
    return inner_->GetTypeInfoCount(pctinfo);
}
HRESULT TCallJournal::GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) {
    return inner_->GetTypeInfo(iTInfo, lcid, ppTInfo);
}
HRESULT TCallJournal::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                    DISPID* ids) {
    return inner_->GetIDsOfNames(riid, names, count, lcid, ids);
}
HRESULT TCallJournal::Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                             VARIANT* result, EXCEPINFO* excep, UINT* argErr) {
    return inner_->Invoke(id, riid, lcid, flags, params, result, excep, argErr);
}

bool TCallJournal::Injected(const char* entry, HRESULT* hr) {
    Shared& s = *shared_;
    std::unique_lock lock(s.m);
    // Both counts rise before any rule is checked, so a faulted call counts too, and nth counts
    // one entry's calls across all wrappers sharing this state.
    const std::uint64_t call = ++s.calls;
    const std::uint64_t nth = ++s.entryCalls[entry];
    if (s.settings.exitOnCall != 0 && call >= s.settings.exitOnCall) {
        if (s.journal) {
            std::fprintf(s.journal, "%s -> exit on call %" PRIu64 "\n", entry, call);
            std::fflush(s.journal);
        }
        std::_Exit(70); // no reply, no clean-up: what a client sees of a crash
    }
    // A hang rule is checked before the fault rules and wins over them, and nth 0 matches every
    // call. The lock is dropped before sleeping so other clients' calls go on while this thread
    // never returns.
    for (const FaultRule& f : s.settings.hangs) {
        if (f.entry == entry && (f.nth == 0 || f.nth == nth)) {
            if (s.journal) {
                std::fprintf(s.journal, "%s -> hang on call %" PRIu64 "\n", entry, call);
                std::fflush(s.journal);
            }
            lock.unlock();
            for (;;)
                std::this_thread::sleep_for(std::chrono::hours(1));
        }
    }
    // The first matching rule decides the HRESULT, and the inner object is then never called.
    for (const FaultRule& f : s.settings.faults) {
        if (f.entry == entry && (f.nth == 0 || f.nth == nth)) {
            *hr = f.hr;
            return true;
        }
    }
    return false;
}

void TCallJournal::Log(const char* entry, const std::string& args, HRESULT hr, bool injected,
                       const std::string& value) {
    Shared& s = *shared_;
    std::lock_guard lock(s.m);
    if (!s.journal) return;
    // A successful read of a hypothetical get_N returning 7 logs "get_N() -> 0x00000000 = 7", and
    // an injected failure adds " injected" after the code.
    std::fprintf(s.journal, "%s(%s) -> 0x%08" PRIX32 "%s%s%s\n", entry, args.c_str(),
                 static_cast<std::uint32_t>(hr), injected ? " injected" : "",
                 value.empty() ? "" : " = ", value.c_str());
    std::fflush(s.journal); // a line per call survives the process ending at any point
}

// Each entry: count it, maybe fail it, serve it, log it.
#define TRASSANT_JOURNAL_READ(name, type)                                                          \
    HRESULT TCallJournal::get_##name(type* Value) {                                                \
        HRESULT hr;                                                                                \
        const bool injected = Injected("get_" #name, &hr);                                         \
        if (!injected) hr = inner_->get_##name(Value);                                             \
        if (Journaling())                                                                          \
            Log("get_" #name, "", hr, injected,                                                    \
                SUCCEEDED(hr) && !injected && Value ? Text(*Value) : std::string());               \
        return hr;                                                                                 \
    }
// Setters and methods log their arguments but never a value. The argument text is built only while
// journaling is on.
#define TRASSANT_JOURNAL_CALL(entry, call, argsText)                                               \
    {                                                                                              \
        HRESULT hr;                                                                                \
        const bool injected = Injected(entry, &hr);                                                \
        if (!injected) hr = call;                                                                  \
        if (Journaling()) Log(entry, argsText, hr, injected, std::string());                       \
        return hr;                                                                                 \
    }
// The list is included again with these definitions, generating one wrapper per entry. A read's
// value is logged only when the inner call succeeded and Value is non-null, because an injected
// failure leaves *Value untouched.
#define TRASSANT_PROP_RO(number, name, type) TRASSANT_JOURNAL_READ(name, type)
#define TRASSANT_PROP_RW(number, name, type)                                                       \
    TRASSANT_JOURNAL_READ(name, type)                                                              \
    HRESULT TCallJournal::set_##name(type Value)                                                   \
        TRASSANT_JOURNAL_CALL("set_" #name, inner_->set_##name(Value), Text(Value))
// Each parameter type needs a Text overload (LONG, DOUBLE, BSTR or VARIANT), because the arguments
// are written through Join.
#define TRASSANT_METHOD(number, name, arity, params)                                               \
    HRESULT TCallJournal::name(TRASSANT_PARAMS(arity, params)) TRASSANT_JOURNAL_CALL(              \
        #name, inner_->name(TRASSANT_ARGS(arity)), Join(TRASSANT_ARGS(arity)))
#include "host/Trassant_tlb.def"

} // namespace hostapp
