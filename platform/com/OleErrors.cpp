/*
 * Builds the text of the OLE exceptions. When the given message is empty it uses the system's text
 * for the HRESULT, and when there is none of that either, a fixed text with the code in hex.
 * OleCheck turns a failed HRESULT into such an exception.
 */
#include "platform/com/OleErrors.h"

#include <cstdio>
#include <utility>

#include "platform/win/FormatMessage.h"

namespace {

// The order is the given message, then the system text, then the fixed text. The last of these
// prints the code as eight upper-case hex digits, so the bits 0x80004005 would read as 80004005.
std::string orFallback(std::string message, HRESULT code) {
    if (!message.empty()) return message;
    message = SysErrorMessage(code);
    if (!message.empty()) return message;
    // Each Cyrillic letter takes two UTF-8 bytes, so the longest text is 12 + 1 + 3 + 1 + 8 = 25
    // bytes plus the terminator, which fits in 32.
    char text[32];
    std::snprintf(text, sizeof text, "Ошибка OLE %08X", static_cast<unsigned>(code));
    return text;
}

} // namespace

std::string SysErrorMessage(HRESULT errorCode) {
    LPSTR text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(errorCode), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
        reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string result;
    if (length != 0 && text) result.assign(text, length);
    // This runs whether or not a text came back.
    LocalFree(text);
    // Windows ends its texts with a line break; the text goes inside messages.
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' '))
        result.pop_back();
    return result;
}

// orFallback runs before the base is built, so an exception made with an empty message still
// carries a text.
EOleSysError::EOleSysError(std::string_view utf8Message, HRESULT errorCode, int helpContext)
    : EOleError(std::string_view(orFallback(std::string(utf8Message), errorCode))),
      errorCode_(errorCode), helpContext_(helpContext) {}

EOleSysError::EOleSysError(UnicodeString message, HRESULT errorCode, int helpContext)
    : EOleSysError(std::string_view(ToUtf8(message)), errorCode, helpContext) {}

EOleException::EOleException(std::string_view utf8Message, HRESULT errorCode,
                             std::string_view source, std::string_view helpFile, int helpContext)
    : EOleSysError(utf8Message, errorCode, helpContext), source_(source), helpFile_(helpFile) {}

void OleCheck(HRESULT hr) {
    // Only negative values throw, so a success code such as S_FALSE passes. The empty message
    // makes the exception take the system's text.
    if (hr < 0) throw EOleSysError(std::string_view(), hr);
}
