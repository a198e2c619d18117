// Every entry of ITrassantAutomation answering E_NOTIMPL: the base of a host
// that implements only what it serves, and of test doubles.
#pragma once

#include "host/Trassant_tlb.h"
#include "platform/com/HResult.h"

namespace Trassant_tlb {

struct TrassantAutomationNotImpl : ITrassantAutomation {
#define TRASSANT_PROP_RO(number, name, type)                                                      \
    HRESULT get_##name(type*) override { return E_NOTIMPL; }
#define TRASSANT_PROP_RW(number, name, type)                                                      \
    HRESULT get_##name(type*) override { return E_NOTIMPL; }                                      \
    HRESULT set_##name(type) override { return E_NOTIMPL; }
#define TRASSANT_METHOD(number, name, arity, params)                                              \
    HRESULT name(TRASSANT_TYPES(params)) override { return E_NOTIMPL; }
#include "host/Trassant_tlb.def"

protected:
    ~TrassantAutomationNotImpl() = default;
};

} // namespace Trassant_tlb
