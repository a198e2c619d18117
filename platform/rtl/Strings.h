// The system's texts: UTF-16 strings, and their UTF-8 form for the narrow ("A") calls.
#pragma once

#include <string>
#include <string_view>

using UnicodeString = std::u16string;

// Ill-formed input (a lone surrogate, a bad UTF-8 byte) becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);
UnicodeString FromUtf8(std::string_view text);
