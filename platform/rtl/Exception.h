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

// The classes the platform raises. Each adds nothing but its kind, so a handler
// can tell what went wrong while every one of them is still an Exception.
#define TRASSANT_EXCEPTION_CLASS(Name, Base)                                                       \
    class Name : public Base {                                                                     \
    public:                                                                                        \
        using Base::Base;                                                                          \
    };
TRASSANT_EXCEPTION_CLASS(EConvertError, Exception)           // a bad date, time or number
TRASSANT_EXCEPTION_CLASS(EListError, Exception)              // a list index out of range
TRASSANT_EXCEPTION_CLASS(EInvalidOperation, Exception)       // a control used the wrong way
TRASSANT_EXCEPTION_CLASS(EOutOfResources, Exception)         // the window system refused
#undef TRASSANT_EXCEPTION_CLASS
