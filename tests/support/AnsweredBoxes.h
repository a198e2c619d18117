// The message boxes a test's program asks for, answered without a screen: a
// fixture (or a test) that derives from this keeps every box asked for while
// it lives, from whichever thread, in `boxes`, and answers it with `answer`.
// `onBox`, when set, runs first with the request (to note the program's state
// at that moment).
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "platform/win/MessageBox.h"

namespace testsupport {

class AnsweredBoxes {
public:
    explicit AnsweredBoxes(int answerWith = IDNO) : answer(answerWith) {
        SetMessageBoxAnswerer([this](const MessageBoxRequest& r) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (onBox) onBox(r);
            boxes.push_back(r);
            return answer;
        });
    }
    ~AnsweredBoxes() { SetMessageBoxAnswerer(nullptr); }
    AnsweredBoxes(const AnsweredBoxes&) = delete;
    AnsweredBoxes& operator=(const AnsweredBoxes&) = delete;

    std::vector<MessageBoxRequest> boxes;
    int answer;
    std::function<void(const MessageBoxRequest&)> onBox;

private:
    std::mutex mutex_;
};

} // namespace testsupport
