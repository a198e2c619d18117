// The stub, expanded from the entry table: one handler per entry, found by the
// bus member's name.
#include "host/TrassantStub.h"

#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "platform/com/Bstr.h"
#include "platform/com/BusCall.h"
#include "platform/com/HResult.h"
#include "platform/com/Variant.h"

namespace Trassant_tlb {
namespace {

using combus::BusRequest;

// Each value type a handler reads or writes starts from a known empty state and is released by the
// matching Free, so a BSTR or VARIANT left by the call or the reply is freed on every path.
void Init(LONG& v) { v = 0; }
void Init(DOUBLE& v) { v = 0; }
void Init(BSTR& v) { v = nullptr; }
void Init(VARIANT& v) { VariantInit(&v); }
void Free(LONG&) {}
void Free(DOUBLE&) {}
void Free(BSTR& v) { SysFreeString(v), v = nullptr; }
void Free(VARIANT& v) { VariantClear(&v); }

// The wire signature of the argument list is the types' signatures joined in order. It is built
// once per type list and kept in a function-local static, so the returned pointer stays valid.
template <class... T> const char* Signature() {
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

template <class T, class Get> void ServeRead(BusRequest& r, Get get) {
    // A read takes no arguments. The value goes back with the HRESULT even when the call failed,
    // as whatever get left in it after starting from Init's empty value.
    if (!r.HasSignature("")) return BadCall(r);
    T v;
    Init(v);
    const HRESULT hr = Guard([&] { return get(&v); });
    r.Reply(hr, v);
    Free(v);
}

template <class T, class Set> void ServeWrite(BusRequest& r, Set set) {
    if (!r.HasSignature(combus::WireType<T>::sig)) return BadCall(r);
    T v;
    Init(v);
    // v is freed on this path too, as it is after the reply.
    if (!r.Arg(&v)) {
        Free(v);
        return BadCall(r);
    }
    const HRESULT hr = Guard([&] { return set(v); });
    r.Reply(hr);
    Free(v);
}

template <class... T, class Call> void ServeMethod(BusRequest& r, Call call) {
    if (!r.HasSignature(Signature<T...>())) return BadCall(r);
    std::tuple<T...> args;
    std::apply([](auto&... a) { (Init(a), ...); }, args);
    // The fold stops at the first argument that fails to read. The arguments after it keep Init's
    // value, so the Free below is valid for all of them.
    const bool ok = std::apply([&](auto&... a) { return (true && ... && r.Arg(&a)); }, args);
    if (ok) {
        const HRESULT hr = Guard([&] { return std::apply(call, args); });
        r.Reply(hr);
    } else {
        BadCall(r);
    }
    std::apply([](auto&... a) { (Free(a), ...); }, args);
}

using Handler = void (*)(ITrassantAutomation*, BusRequest&);

// The table is built once, on first use, from the entry table: read-only properties give a get_
// handler, read-write ones give get_ and set_, and methods give one handler under their own name.
const std::unordered_map<std::string_view, Handler>& Handlers() {
    static const std::unordered_map<std::string_view, Handler> table = {
#define TRASSANT_PROP_RO(number, name, type)                                                      \
    {"get_" #name, [](ITrassantAutomation* o, BusRequest& r) {                                    \
         ServeRead<type>(r, [o](type* v) { return o->get_##name(v); });                           \
     }},
#define TRASSANT_PROP_RW(number, name, type)                                                      \
    TRASSANT_PROP_RO(number, name, type)                                                          \
    {"set_" #name, [](ITrassantAutomation* o, BusRequest& r) {                                    \
         ServeWrite<type>(r, [o](type v) { return o->set_##name(v); });                           \
     }},
#define TRASSANT_METHOD(number, name, arity, params)                                              \
    {#name, [](ITrassantAutomation* o, BusRequest& r) {                                           \
         ServeMethod<TRASSANT_TYPES(params)>(r, [o](auto... a) { return o->name(a...); });       \
     }},
#include "host/Trassant_tlb.def"
    };
    return table;
}

} // namespace

bool DispatchTrassant(ITrassantAutomation* impl, BusRequest& request) {
    const char* member = request.Member();
    // Returning false leaves the reply to the caller when there is no implementation, no member
    // name, or a member the table lacks.
    if (!impl || !member) return false;
    const auto& table = Handlers();
    const auto it = table.find(member);
    if (it == table.end()) return false;
    it->second(impl, request);
    return true;
}

} // namespace Trassant_tlb
