// The stub, expanded from the entry table: one handler per entry, found by the
// bus member's name.
#include "hostserver/linux/TrassantStub.h"

#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "platform/com/Bstr.h"
#include "platform/com/linux/BusCall.h"
#include "platform/com/HResult.h"
#include "platform/com/Variant.h"

namespace Trassant_tlb {
namespace {

using combus::BusRequest;

// Init puts every argument kind at an empty value before it is read or its address is passed. Free
// can then run on every slot even when a read fails partway. Free releases strings and variants
// and leaves numbers as they are.
void Init(LONG& v) { v = 0; }
void Init(DOUBLE& v) { v = 0; }
void Init(BSTR& v) { v = nullptr; }
void Init(VARIANT& v) { VariantInit(&v); }
void Free(LONG&) {}
void Free(DOUBLE&) {}
void Free(BSTR& v) { SysFreeString(v), v = nullptr; }
void Free(VARIANT& v) { VariantClear(&v); }

template <class... T> const char* Signature() {
    // The signature is joined once for each type list and kept in a function-local static, so the
    // pointer it returns stays valid. The types' wire signatures are joined in the order the types
    // are listed.
    static const std::string sig = (std::string() + ... + std::string(combus::WireType<T>::sig));
    return sig.c_str();
}

void BadCall(BusRequest& r) {
    r.ReplyError("org.freedesktop.DBus.Error.InvalidArgs", "the call does not match the entry");
}

// An exception out of the host's code must not take the host down: the
// caller gets a server fault instead.
template <class F> HRESULT Guard(F&& f) {
    try {
        return f();
    } catch (...) {
        return RPC_E_SERVERFAULT;
    }
}

// Arguments read on the serving thread, owned by the work until it is done
// (wherever it runs).
template <class... T> std::shared_ptr<std::tuple<T...>> NewArgs() {
    // The deleter frees each element before it deletes the tuple. Strings and variants read from
    // the call are therefore released when the last copy of the work goes away, whether or not the
    // work ran.
    auto* args = new std::tuple<T...>;
    std::apply([](auto&... a) { (Init(a), ...); }, *args);
    return std::shared_ptr<std::tuple<T...>>(args, [](std::tuple<T...>* p) {
        std::apply([](auto&... a) { (Free(a), ...); }, *p);
        delete p;
    });
}

template <class T, class Get> TrassantWork ServeRead(BusRequest& r, Get get) {
    // When the shape check fails, the request is answered with InvalidArgs here and an empty work
    // is returned. Callers take an empty work to mean the request has been answered already.
    if (!r.HasSignature("")) return BadCall(r), TrassantWork();
    return [get](combus::BusReplier& out) {
        T v;
        Init(v);
        const HRESULT hr = Guard([&] { return get(&v); });
        // The value is sent even when hr reports a failure, and it is freed only after the reply.
        out.Reply(hr, v);
        Free(v);
    };
}

template <class T, class Set> TrassantWork ServeWrite(BusRequest& r, Set set) {
    if (!r.HasSignature(combus::WireType<T>::sig)) return BadCall(r), TrassantWork();
    auto args = NewArgs<T>();
    if (!r.Arg(&std::get<0>(*args))) return BadCall(r), TrassantWork();
    return [set, args](combus::BusReplier& out) {
        out.Reply(Guard([&] { return set(std::get<0>(*args)); }));
    };
}

template <class... T, class Call> TrassantWork ServeMethod(BusRequest& r, Call call) {
    if (!r.HasSignature(Signature<T...>())) return BadCall(r), TrassantWork();
    auto args = NewArgs<T...>();
    // The fold stops at the first argument that cannot be read. The later arguments keep their
    // Init values, and the deleter still frees them.
    const bool ok = std::apply([&](auto&... a) { return (true && ... && r.Arg(&a)); }, *args);
    if (!ok) return BadCall(r), TrassantWork();
    return [call, args](combus::BusReplier& out) {
        out.Reply(Guard([&] { return std::apply(call, *args); }));
    };
}

using Handler = TrassantWork (*)(ITrassantAutomation*, BusRequest&);

// The table is built once, on first use. Each read-only property adds a get_ handler, each
// read-write one adds a set_ handler too, and each method adds one handler under its own name. The
// string_view keys point at string literals, so they stay valid.
const std::unordered_map<std::string_view, Handler>& Handlers() {
    static const std::unordered_map<std::string_view, Handler> table = {
#define TRASSANT_PROP_RO(number, name, type)                                                      \
    {"get_" #name, [](ITrassantAutomation* o, BusRequest& r) {                                    \
         return ServeRead<type>(r, [o](type* v) { return o->get_##name(v); });                    \
     }},
#define TRASSANT_PROP_RW(number, name, type)                                                      \
    TRASSANT_PROP_RO(number, name, type)                                                          \
    {"set_" #name, [](ITrassantAutomation* o, BusRequest& r) {                                    \
         return ServeWrite<type>(r, [o](type v) { return o->set_##name(v); });                    \
     }},
#define TRASSANT_METHOD(number, name, arity, params)                                              \
    {#name, [](ITrassantAutomation* o, BusRequest& r) {                                           \
         return ServeMethod<TRASSANT_TYPES(params)>(r,                                            \
                                                    [o](auto... a) { return o->name(a...); });    \
     }},
#include "host/Trassant_tlb.def"
    };
    return table;
}

// Every entry answers the one HRESULT: the stub's shapes without the host.
class Refuser final : public ITrassantAutomation {
public:
    explicit Refuser(HRESULT hr) : hr_(hr) {}
    HRESULT QueryInterface(REFIID, void** ppv) override {
        if (ppv) *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Refuser lives on RefuseTrassant's stack and is not counted, so AddRef and Release change
    // nothing.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT*) override { return hr_; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return hr_; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return hr_; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return hr_;
    }
#define TRASSANT_PROP_RO(number, name, type)                                                      \
    HRESULT get_##name(type*) override { return hr_; }
#define TRASSANT_PROP_RW(number, name, type)                                                      \
    HRESULT get_##name(type*) override { return hr_; }                                            \
    HRESULT set_##name(type) override { return hr_; }
#define TRASSANT_METHOD(number, name, arity, params)                                              \
    HRESULT name(TRASSANT_TYPES(params)) override { return hr_; }
#include "host/Trassant_tlb.def"

private:
    HRESULT hr_;
};

} // namespace

// False means the request was not answered: there is no object or member name, or the member is
// unknown. True with an empty work means it was answered with an error. True with a work means the
// caller must run the work to reply.
bool PrepareTrassant(ITrassantAutomation* impl, BusRequest& request, TrassantWork* work) {
    const char* member = request.Member();
    if (!impl || !member) return false;
    const auto& table = Handlers();
    const auto it = table.find(member);
    if (it == table.end()) return false;
    *work = it->second(impl, request);
    return true;
}

// The work runs at once on the calling thread and replies through the request itself.
bool DispatchTrassant(ITrassantAutomation* impl, BusRequest& request) {
    TrassantWork work;
    if (!PrepareTrassant(impl, request, &work)) return false;
    if (work) work(request);
    return true;
}

} // namespace Trassant_tlb

namespace Trassant_tlb {

// The request goes through the ordinary stub with Refuser in place of the host. A well-formed call
// to any entry then gets a normal reply that carries hr, and a malformed call gets the same
// InvalidArgs error.
bool RefuseTrassant(BusRequest& request, HRESULT hr) {
    Refuser refuser(hr);
    return DispatchTrassant(&refuser, request);
}

} // namespace Trassant_tlb
