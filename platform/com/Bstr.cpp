#include "platform/com/Bstr.h"

#include <limits>

// The system's texts are UTF-16 code units as char16_t; a BSTR's are OLECHAR,
// the same units under the platform's own name for them (wchar_t on Windows).
static_assert(sizeof(OLECHAR) == sizeof(char16_t));

BSTR BstrFromText(std::u16string_view text) {
    if (text.size() > std::numeric_limits<UINT>::max() / sizeof(OLECHAR)) return nullptr;
    return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                             static_cast<UINT>(text.size()));
}

std::u16string TextFromBstr(BSTR text) {
    if (!text) return {};
    return std::u16string(reinterpret_cast<const char16_t*>(text), SysStringLen(text));
}

std::u16string TextFromBstrToNul(BSTR text) {
    if (!text) return {};
    const UINT len = SysStringLen(text);
    UINT n = 0;
    while (n < len && text[n]) ++n;
    return std::u16string(reinterpret_cast<const char16_t*>(text), n);
}

TBstr& TBstr::operator=(TBstr&& o) noexcept {
    if (this != &o) {
        SysFreeString(b_);
        b_ = o.b_;
        o.b_ = nullptr;
    }
    return *this;
}
