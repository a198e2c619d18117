/*
 * Initializes, clears and copies VARIANTs of six types: empty, null, 32-bit integer, double, error
 * and string. Any other type gets DISP_E_BADVARTYPE and is left as it was.
 */
#include "platform/com/Variant.h"

#include <cstring>

#include "platform/com/Bstr.h"
#include "platform/com/HResult.h"

void VariantInit(VARIANT* v) {
    std::memset(v, 0, sizeof *v);
    v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
    if (!v) return E_INVALIDARG;
    switch (v->vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I4:
    case VT_R8:
    case VT_ERROR:
        break;
    case VT_BSTR:
        SysFreeString(v->bstrVal);
        break;
    default:
        return DISP_E_BADVARTYPE;
    }
    // A cleared variant is VT_EMPTY, so clearing it again frees nothing.
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
    if (!dest || !src) return E_INVALIDARG;
    if (dest == src) return S_OK;
    // The copy is built before dest is cleared, so a failed string allocation leaves dest
    // untouched.
    VARIANT copy;
    VariantInit(&copy);
    switch (src->vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I4:
    case VT_R8:
    case VT_ERROR:
        copy = *src;
        break;
    case VT_BSTR:
        copy.vt = VT_BSTR;
        copy.bstrVal = src->bstrVal ? SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal))
                                    : nullptr;
        if (src->bstrVal && !copy.bstrVal) return E_OUTOFMEMORY;
        break;
    default:
        return DISP_E_BADVARTYPE;
    }
    const HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    *dest = copy;
    return S_OK;
}
