// The parts of the tests' input that both backends share.
#include "tests/support/vcl/Testing.h"

namespace vcltest {

// Matches on the button's text alone; the answer id plays no part.
void AnswerNextBox(const std::string& buttonText, ShownBox* seen, int timeoutMs,
                   std::function<void()> whileShown) {
    AnswerNextBoxWhere([buttonText](const std::string& text, int) { return text == buttonText; },
                       seen, timeoutMs, std::move(whileShown));
}

// Matches on the answer id alone, so the box's button texts, whatever their language, play no
// part.
void AnswerNextBox(int buttonId, ShownBox* seen, int timeoutMs, std::function<void()> whileShown) {
    AnswerNextBoxWhere([buttonId](const std::string&, int id) { return id == buttonId; }, seen,
                       timeoutMs, std::move(whileShown));
}

} // namespace vcltest
