// The root of the system's exception classes. The message is a UTF-16 text;
// what() gives it as UTF-8.
#pragma once

#include <exception>
#include <string>

#include "platform/rtl/Strings.h"

class Exception : public std::exception {
public:
    explicit Exception(UnicodeString message);
    explicit Exception(std::string_view utf8Message);
    ~Exception() override;

    const UnicodeString& Message() const { return message_; }
    void SetMessage(UnicodeString message);
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    UnicodeString message_;
    std::string utf8_;
};
