// The failed-call report on its own: its two formats, its 520-character
// buffers, and the three answers.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/FailedCallReport.h"
#include "platform/com/HResult.h"
#include "platform/com/OleErrors.h"
#include "tests/support/AnsweredBoxes.h"

namespace {

using namespace Trassant_tlb;

// Every box text ends with this line. sizeof counts the closing zero, hence sizeof kAnswers - 1
// below.
constexpr char kAnswers[] = "\nPress [Y]es to terminate,[N]o to continue and [C]ancel to Debug";

// Only each lead byte's length and the continuation bytes are checked. For example, "Ж" is D0 96:
// D0 & E0 gives C0, so n = 2, and 96 & C0 gives 80.
bool validUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80             ? 1
                        : (c & 0xE0) == 0xC0 ? 2
                        : (c & 0xF0) == 0xE0 ? 3
                        : (c & 0xF8) == 0xF0 ? 4
                                             : 0;
        // An unknown lead or a stray continuation byte gives n = 0. A sequence running past the
        // end means the string was cut inside a letter.
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// Without a message, the report shows the expression in parentheses and the code in hex and as
// signed decimal; 0x80004005 read as signed 32 bits is -2147467259. With a message, the expression
// is quoted and the message replaces the code.
TEST(FailedCallReport, BothFormats) {
    EXPECT_EQ(
        FormatFailedCallReport(E_FAIL, "GetDefaultInterface()->get_GroupsNum((long*)&Value)",
                               nullptr, "Trassant_OCX", 327),
        "(GetDefaultInterface()->get_GroupsNum((long*)&Value)) Error: 80004005 (-2147467259) @ "
        "Trassant_OCX/327");
    EXPECT_EQ(FormatFailedCallReport(MakeHResult(0x8000FFFF), "x", nullptr, "S", 1),
              "(x) Error: 8000FFFF (-2147418113) @ S/1");
    EXPECT_EQ(FormatFailedCallReport(E_FAIL, "GetDefaultInterface()->get_GroupsNum((long*)&Value)",
                                     "Неопознанная ошибка", "Trassant_OCX", 327),
              "'GetDefaultInterface()->get_GroupsNum((long*)&Value)': Неопознанная ошибка @ "
              "Trassant_OCX/327");
}

// A report longer than its buffer is cut at a character boundary and marked,
// and the box keeps the line that explains the answers.
TEST(FailedCallReport, LongReportIsCutSafely) {
    // extra runs 0 to 3 and shifts the 800 bytes of "Ж" so the cut falls both between and inside
    // letters.
    for (std::size_t extra = 0; extra < 4; ++extra) {
        // Cyrillic letters are two bytes: shifting by one byte puts the cut
        // inside a letter every other time.
        const std::string expression = std::string(extra, 'x') + [] {
            std::string s;
            for (int i = 0; i < 400; ++i)
                s += "Ж";
            return s;
        }();
        const std::string report = FormatFailedCallReport(
            E_FAIL, expression.c_str(), "Неопознанная ошибка", "Trassant_OCX", 320);
        EXPECT_LE(report.size(), kReportBufferSize - 1);
        // The lower bound leaves room for "..." plus at most one byte dropped to keep a two-byte
        // letter whole.
        EXPECT_GE(report.size(), kReportBufferSize - 1 - 3 - 1);
        EXPECT_TRUE(validUtf8(report)) << extra;
        EXPECT_EQ(report.substr(report.size() - 3), "...");

        const std::string box = FormatFailedCallBoxText(report);
        EXPECT_LE(box.size(), kReportBufferSize - 1);
        EXPECT_TRUE(validUtf8(box));
        EXPECT_EQ(box.substr(box.size() - (sizeof kAnswers - 1)), kAnswers);
    }
    // A report that fits is left whole.
    const std::string shortReport = "(x) Error: 80004005 (-2147467259) @ S/1";
    EXPECT_EQ(FormatFailedCallBoxText(shortReport), shortReport + kAnswers);
}

// AnsweredBoxes supplies the answer given to each box and records the boxes shown.
class Answered : public ::testing::Test, public testsupport::AnsweredBoxes {};

TEST_F(Answered, SuccessReturnsAtOnce) {
    EXPECT_EQ(ReportFailedCall(S_OK, "e", "Trassant_OCX", 320), S_OK);
    EXPECT_EQ(ReportFailedCall(S_FALSE, "e", "Trassant_OCX", 320), S_FALSE);
    EXPECT_TRUE(boxes.empty());
}

// No and Cancel hand the code back. Yes raises EOleException, which carries the report without the
// answer line and takes the module as its Source; 0x80041234 as signed is -2147216844.
TEST_F(Answered, NoAndCancelReturnYesRaises) {
    for (int a : {IDNO, IDCANCEL}) {
        answer = a;
        EXPECT_EQ(ReportFailedCall(E_FAIL, "e", "Trassant_OCX", 320), E_FAIL);
    }
    answer = IDYES;
    try {
        ReportFailedCall(MakeHResult(0x80041234), "e", "Trassant_OCX", 327);
        ADD_FAILURE() << "Yes must raise";
    } catch (const EOleException& e) {
        EXPECT_EQ(std::string(e.what()), "(e) Error: 80041234 (-2147216844) @ Trassant_OCX/327");
        EXPECT_EQ(e.ErrorCode(), MakeHResult(0x80041234));
        EXPECT_EQ(e.Source(), "Trassant_OCX");
        EXPECT_EQ(e.HelpFile(), "");
        EXPECT_EQ(e.HelpContext(), 0);
    }
    // Three boxes are expected: two from the No/Cancel loop and one shown before Yes raised.
    ASSERT_EQ(boxes.size(), 3u);
    // The system's own text for the code, on one line with the rest.
    const std::string systemText = SysErrorMessage(E_FAIL);
    ASSERT_FALSE(systemText.empty());
    // The system text may not break the box's single report line.
    EXPECT_EQ(systemText.find_first_of("\r\n"), std::string::npos) << systemText;
    EXPECT_EQ(boxes[0].text, "'e': " + systemText + " @ Trassant_OCX/320" + kAnswers);
    EXPECT_EQ(boxes[0].caption, "HRCHECK: ");
    EXPECT_EQ(boxes[0].type,
              static_cast<UINT>(MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON1 | MB_TASKMODAL));
}

} // namespace
