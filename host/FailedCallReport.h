// The failed-call report: the modal report of a failed call to the host, with
// the choice to stop (an exception), to go on, or to break into the debugger.
#pragma once

#include <string>

#include "platform/com/Types.h"

namespace Trassant_tlb {

// Size of each of the report's 8-bit texts, terminator included.
inline constexpr std::size_t kReportBufferSize = 520;

// The report line. With a system text: "'<expression>': <text> @ <source>/<line>";
// without one (systemText null): "(<expression>) Error: <HEX> (<signed>) @ <source>/<line>".
std::string FormatFailedCallReport(HRESULT hr, const char* expression, const char* systemText,
                                   const char* source, int line);
// The text of the box: the report, then the line that tells the three answers.
std::string FormatFailedCallBoxText(const std::string& report);

// The system's text for a status, as the report gives it; a status the system
// has no text for is given as its number ("Код ошибки 0x80004005").
std::string SystemErrorMessage(HRESULT hr);

// The report line of a failed call with the system's text for its status
// (FormatFailedCallReport with what the system has).
std::string FailedCallReportText(HRESULT hr, const char* expression, const char* source,
                                 int line);

// A success returns at once. A failure is shown in a question box (caption
// "HRCHECK: "): Yes raises EOleException, No returns, Cancel breaks into an
// attached debugger and then returns (without one it acts as No). A call that
// the caller's own cancel gave up (RPC_E_CALL_CANCELED) raises EOleException
// without a box.
// Returns hr unchanged.
HRESULT ReportFailedCall(HRESULT hr, const char* expression, const char* source, int line);

} // namespace Trassant_tlb
