// Automation strings: the system's allocator (SysAllocString ..., in
// platform/com/Types.h) and the helpers the system's code uses. A BSTR has a
// 4-byte byte length before the first UTF-16 unit and a terminating NUL after
// the last; a null BSTR is an empty text.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/Types.h"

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
