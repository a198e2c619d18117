// The platform's OLE exceptions: EOleError, the system error EOleSysError that
// carries an HRESULT, and EOleException, a failure reported with its source.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/Types.h"
#include "platform/rtl/Exception.h"

class EOleError : public Exception {
public:
    using Exception::Exception;
};

class EOleSysError : public EOleError {
public:
    // An empty message is replaced with the system's text for the code, or with
    // "Ошибка OLE XXXXXXXX" when the system has none.
    EOleSysError(std::string_view utf8Message, HRESULT errorCode, int helpContext = 0);
    EOleSysError(UnicodeString message, HRESULT errorCode, int helpContext = 0);

    HRESULT ErrorCode() const { return errorCode_; }
    int HelpContext() const { return helpContext_; }

private:
    HRESULT errorCode_;
    int helpContext_;
};

class EOleException : public EOleSysError {
public:
    EOleException(std::string_view utf8Message, HRESULT errorCode, std::string_view source,
                  std::string_view helpFile, int helpContext);

    const std::string& Source() const { return source_; }
    const std::string& HelpFile() const { return helpFile_; }

private:
    std::string source_;
    std::string helpFile_;
};

// The system's text for an HRESULT (UTF-8, empty when it has none), without
// the line break Windows ends it with.
std::string SysErrorMessage(HRESULT errorCode);
// Raises EOleSysError for a failed HRESULT; does nothing for a success.
void OleCheck(HRESULT hr);
