/*
 * Keeps each exception's message in UTF-16 and UTF-8 side by side and refreshes both together, so
 * what() returns stored text.
 */
#include "platform/rtl/Exception.h"

#include <utility>

Exception::Exception(UnicodeString message)
    : message_(std::move(message)), utf8_(ToUtf8(message_)) {}

Exception::Exception(std::string_view utf8Message)
    : message_(FromUtf8(utf8Message)), utf8_(utf8Message) {}

Exception::~Exception() = default;

void Exception::SetMessage(UnicodeString message) {
    message_ = std::move(message);
    utf8_ = ToUtf8(message_);
}
