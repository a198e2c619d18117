// Automation strings with the system allocator's layout: a 4-byte byte length
// before the first UTF-16 unit, a terminating NUL after the last. A null BSTR
// is an empty text.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/Types.h"

BSTR SysAllocString(const OLECHAR* text);
// Copies len units (text may be null: the units are then zero). Inner NULs are kept.
BSTR SysAllocStringLen(const OLECHAR* text, UINT len);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);

// Helpers for the system's own code.
BSTR BstrFromText(std::u16string_view text);
// All units, inner NULs included.
std::u16string TextFromBstr(BSTR text);
// Up to the first NUL, as the system copies host texts.
std::u16string TextFromBstrToNul(BSTR text);

// Owns one BSTR: frees it on destruction.
class TBstr {
public:
    TBstr() = default;
    explicit TBstr(std::u16string_view text) : b_(BstrFromText(text)) {}
    TBstr(const TBstr&) = delete;
    TBstr& operator=(const TBstr&) = delete;
    TBstr(TBstr&& o) noexcept : b_(o.b_) { o.b_ = nullptr; }
    TBstr& operator=(TBstr&& o) noexcept;
    ~TBstr() { SysFreeString(b_); }

    BSTR get() const { return b_; }
    BSTR* out() {
        SysFreeString(b_);
        b_ = nullptr;
        return &b_;
    }
    BSTR Detach() {
        BSTR b = b_;
        b_ = nullptr;
        return b;
    }
    std::u16string Text() const { return TextFromBstr(b_); }

private:
    BSTR b_ = nullptr;
};
