// The seam the tests and the export command answer message boxes through:
// every box of the program reaches the answerer, from any thread, with its
// text, caption and flags exactly as asked, and the answer is what MessageBoxA
// returns.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/MessageBox.h"

namespace {

class Answered : public ::testing::Test {
protected:
    void SetUp() override {
        SetMessageBoxAnswerer([this](const MessageBoxRequest& r) {
            std::lock_guard<std::mutex> lock(mutex_);
            seen_.push_back(r);
            return r.text == "Первый" ? IDNO : r.text == "Второй" ? IDCANCEL : IDYES;
        });
    }
    void TearDown() override { SetMessageBoxAnswerer(nullptr); }

    std::mutex mutex_;
    std::vector<MessageBoxRequest> seen_;
};

TEST_F(Answered, TheAnswerIsWhatMessageBoxAReturnsAndTheRequestIsExact) {
    const UINT type = MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_TASKMODAL;
    EXPECT_EQ(MessageBoxA(nullptr, "Ошибка вызова\nвторая строка", "HRCHECK: ", type), IDYES);
    EXPECT_EQ(MessageBoxA(nullptr, nullptr, nullptr, MB_OK), IDYES);
    ASSERT_EQ(seen_.size(), 2u);
    EXPECT_EQ(seen_[0].text, "Ошибка вызова\nвторая строка");
    EXPECT_EQ(seen_[0].caption, "HRCHECK: ");
    EXPECT_EQ(seen_[0].type, type);
    // No text is an empty one; no caption is the system's "Ошибка".
    EXPECT_EQ(seen_[1].text, "");
    EXPECT_EQ(seen_[1].caption, "Ошибка");
    EXPECT_EQ(seen_[1].type, static_cast<UINT>(MB_OK));
}

TEST_F(Answered, BoxesOfOtherThreadsAreAnsweredEachWithItsOwnAnswer) {
    int first = 0, second = 0;
    std::thread a([&] { first = MessageBoxA(nullptr, "Первый", "A", MB_YESNO); });
    std::thread b([&] { second = MessageBoxA(nullptr, "Второй", "B", MB_OKCANCEL); });
    a.join();
    b.join();
    EXPECT_EQ(first, IDNO);
    EXPECT_EQ(second, IDCANCEL);
    EXPECT_EQ(seen_.size(), 2u);
}

} // namespace
