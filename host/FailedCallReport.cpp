#include "host/FailedCallReport.h"

#include <cstdio>
#include <cstring>

#include "platform/com/OleErrors.h"
#include "platform/win/DebugBreak.h"
#include "platform/win/FormatMessage.h"
#include "platform/win/MessageBox.h"

namespace Trassant_tlb {

namespace {

constexpr char kAnswersLine[] = "\nPress [Y]es to terminate,[N]o to continue and [C]ancel to Debug";
constexpr char kCutMark[] = "...";

// Length of the longest prefix of text[0, length) that does not end inside a
// UTF-8 sequence.
std::size_t utf8Prefix(const char* text, std::size_t length) {
    std::size_t end = length;
    // Step back over continuation bytes to the lead byte of the last sequence.
    std::size_t lead = end;
    while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead == 0) return 0;
    const auto c = static_cast<unsigned char>(text[lead - 1]);
    std::size_t need = 1;
    if ((c & 0xE0) == 0xC0)
        need = 2;
    else if ((c & 0xF0) == 0xE0)
        need = 3;
    else if ((c & 0xF8) == 0xF0)
        need = 4;
    // The last sequence is whole: keep it; otherwise drop it.
    return (end - (lead - 1) >= need) ? end : lead - 1;
}

// A text that does not fit `room` bytes (the terminator not counted) is cut at
// a character boundary and ends with "..." so the reader sees it was cut.
std::string fitTo(std::string text, std::size_t room) {
    if (text.size() <= room) return text;
    const std::size_t keep = utf8Prefix(text.data(), room - (sizeof kCutMark - 1));
    text.resize(keep);
    text += kCutMark;
    return text;
}

// printf into a string of any length; the caller fits it to its buffer.
template <class... Args> std::string format(const char* pattern, Args... args) {
    const int length = std::snprintf(nullptr, 0, pattern, args...);
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), pattern, args...);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

} // namespace

std::string FormatFailedCallReport(HRESULT hr, const char* expression, const char* systemText,
                                   const char* source, int line) {
    const char* expr = expression ? expression : "";
    const char* src = source ? source : "";
    std::string report;
    if (systemText)
        report = format("'%s': %s @ %s/%d", expr, systemText, src, line);
    else
        // The 32-bit value itself: upper-case hex without leading zeros, and signed.
        report = format("(%s) Error: %lX (%ld) @ %s/%d", expr,
                        static_cast<unsigned long>(static_cast<std::uint32_t>(hr)),
                        static_cast<long>(hr), src, line);
    return fitTo(std::move(report), kReportBufferSize - 1);
}

std::string FormatFailedCallBoxText(const std::string& report) {
    // The box must always end with the line that explains the buttons, so a
    // report too long for the box is cut, never the question.
    const std::size_t answers = sizeof kAnswersLine - 1;
    return fitTo(report, kReportBufferSize - 1 - answers) + kAnswersLine;
}

namespace {

// The system's own text for hr; false when it has none.
bool SystemText(HRESULT hr, std::string& text) {
    LPSTR systemText = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(hr), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
        reinterpret_cast<LPSTR>(&systemText), 0, nullptr);
    if (length != 0) text.assign(systemText, length);
    LocalFree(systemText);
    // Some systems end their texts with a line break; ours go inside a line.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return !text.empty();
}

} // namespace

std::string SystemErrorMessage(HRESULT hr) {
    std::string text;
    if (SystemText(hr, text)) return text;
    return format("Код ошибки 0x%08lX", static_cast<unsigned long>(static_cast<std::uint32_t>(hr)));
}

std::string FailedCallReportText(HRESULT hr, const char* expression, const char* source,
                                 int line) {
    std::string systemText;
    const bool known = SystemText(hr, systemText);
    return FormatFailedCallReport(hr, expression, known ? systemText.c_str() : nullptr, source,
                                  line);
}

HRESULT ReportFailedCall(HRESULT hr, const char* expression, const char* source, int line) {
    if (hr >= 0) return hr;

    const std::string report = FailedCallReportText(hr, expression, source, line);

    // A call the user's own cancel gave up is no question to put to him: the
    // run he stopped ends, as on the answer Yes.
    if (hr == RPC_E_CALL_CANCELED) throw EOleException(report, hr, source ? source : "", "", 0);

    const std::string boxText = FormatFailedCallBoxText(report);
    const int answer =
        MessageBoxA(nullptr, boxText.c_str(),
                    "HRCHECK: ", MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON1 | MB_TASKMODAL);
    if (answer == IDYES) throw EOleException(report, hr, source ? source : "", "", 0);
    // Cancel stops in the debugger when one watches; the trap would otherwise
    // end the program, so without a debugger Cancel goes on like No.
    if (answer == IDCANCEL && IsDebuggerPresent()) DebugBreak();
    return hr;
}

} // namespace Trassant_tlb
