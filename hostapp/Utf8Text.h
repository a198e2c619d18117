// Store texts come from whatever wrote the store: they are checked where they
// leave the host in a file, so one bad byte cannot make a KML unreadable.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hostapp {

// The text with every invalid UTF-8 sequence (a stray or missing continuation
// byte, an overlong form, a surrogate, a code point past U+10FFFF) and the
// non-characters U+FFFE and U+FFFF replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

// At most `limit` code points of valid UTF-8 text, never cutting a sequence;
// *count receives the text's length in code points.
std::string_view Utf8Prefix(std::string_view text, std::size_t limit, std::size_t* count);

} // namespace hostapp
