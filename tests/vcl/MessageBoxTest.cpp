#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/support/AnsweredBoxes.h"
#include "tests/support/vcl/Testing.h"

namespace {

// Runs the main thread's events until done() or the bound runs out.
bool PumpUntil(const std::function<bool()>& done, int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < end) {
        vcltest::ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

struct Answerer : testing::Test, testsupport::AnsweredBoxes {
    Answerer() : AnsweredBoxes(IDOK) {}
};

TEST_F(Answerer, StandardErrorDisplayShowsTextWithErrorIconOkAndTheProgramName) {
    const Exception e(std::string_view("Сервер недоступен"));
    Application->ShowException(&e);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Сервер недоступен");
    EXPECT_EQ(boxes[0].caption, "vcl_test"); // the executable's name
    EXPECT_EQ(boxes[0].type, UINT(MB_OK | MB_ICONSTOP));
}

TEST_F(Answerer, AnErrorEscapingAHandlerIsShownAndTheNextClickStillWorks) {
    TForm form(nullptr);
    auto* button = new TButton(&form);
    button->SetParent(&form);
    int clicks = 0;
    button->OnClick = [&](TObject*) {
        if (++clicks == 1) throw EListError(std::string_view("Индекс вне диапазона"));
        if (clicks == 2) throw std::runtime_error("plain error");
        throw 42;
    };
    ASSERT_TRUE(vcltest::ShowAndWait(&form));
    for (int i = 0; i < 3; ++i)
        vcltest::ClickControl(button);
    EXPECT_EQ(clicks, 3);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "Индекс вне диапазона");
    EXPECT_EQ(boxes[1].text, "plain error");
    EXPECT_EQ(boxes[2].text, ""); // not an exception of ours: shown with no text
    for (const auto& r : boxes)
        EXPECT_EQ(r.type, UINT(MB_OK | MB_ICONSTOP));
}

TEST_F(Answerer, AWorkersBoxIsAnsweredOnTheWorkersThreadWhenAnAnswererIsSet) {
    std::thread::id answeredOn;
    SetMessageBoxAnswerer([&](const MessageBoxRequest&) {
        answeredOn = std::this_thread::get_id();
        return IDNO;
    });
    int result = 0;
    std::thread::id worker;
    std::thread t([&] {
        worker = std::this_thread::get_id();
        result = MessageBoxA(nullptr, "x", "y", MB_YESNO);
    });
    t.join(); // no main-thread event loop is needed for an answered box
    EXPECT_EQ(result, IDNO);
    EXPECT_EQ(answeredOn, worker);
}

// The failed-call report's box, asked for from a worker: the main thread shows
// it while the worker waits, and the worker gets the button pressed.
TEST(MessageBox, AWorkersBoxIsShownByTheMainThreadAndTheWorkerWaits) {
    vcltest::ShownBox box;
    vcltest::AnswerNextBox("Нет", &box);
    std::atomic<int> result{0};
    std::thread t([&] {
        result = MessageBoxA(nullptr, "Ошибка вызова", "HRCHECK: ",
                             MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON1 | MB_TASKMODAL);
    });
    EXPECT_TRUE(PumpUntil([&] { return result.load() != 0; }));
    t.join();
    EXPECT_TRUE(box.shown); // the answering timer runs on the main thread only
    EXPECT_EQ(result.load(), IDNO);
    EXPECT_EQ(box.title, "HRCHECK: ");
    EXPECT_EQ(box.text, "Ошибка вызова");
    EXPECT_EQ(box.icon, "question");
    EXPECT_EQ(box.buttonIds, (std::vector<int>{IDYES, IDNO, IDCANCEL}));
    EXPECT_EQ(box.defaultId, IDYES);
    if (vcltest::BoxTextsAreTheLayers()) {
        EXPECT_EQ(box.buttons, (std::vector<std::string>{"Да", "Нет", "Отмена"}));
    }
}

// Two workers ask at once: the second box comes up over the first (the main
// thread shows it from inside the first box's loop), and each worker gets the
// answer to its own box, whichever was answered first.
TEST(MessageBox, TwoWorkersAtOnceEachGetTheirOwnBoxsAnswer) {
    std::atomic<int> yesNo{0}, okCancel{0};
    std::thread a([&] { yesNo = MessageBoxA(nullptr, "Первый", "A", MB_YESNO); });
    std::thread b([&] { okCancel = MessageBoxA(nullptr, "Второй", "B", MB_OKCANCEL); });
    // Both requests wait for the main thread before it runs its events.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Both presses are "Да": the yes/no box answers Yes, the OK/Cancel box has
    // no such button and is closed as Cancel.
    vcltest::ShownBox top, below;
    vcltest::AnswerNextBox("Да", &top, 5000, [&] { vcltest::AnswerNextBox("Да", &below); });
    EXPECT_TRUE(PumpUntil([&] { return yesNo.load() != 0 && okCancel.load() != 0; }));
    a.join();
    b.join();
    EXPECT_TRUE(top.shown);
    EXPECT_TRUE(below.shown);
    EXPECT_NE(top.title, below.title);
    EXPECT_EQ(yesNo.load(), IDYES);
    EXPECT_EQ(okCancel.load(), IDCANCEL);
}

// A box is not owned by the window that was active when it came up: that
// window may be closed and freed while the box waits for the user (a form
// freed by a timer or by the host's notification), and must not take the box
// with it. Both callers of the box layer: the failed-call report and the
// standard error display.
TEST(MessageBox, BoxHasNoOwnerAndOutlivesTheWindowActiveWhenItCameUp) {
    struct Case {
        const char* what;
        const char* press;
        std::function<int()> show;
        int expected;
    } cases[] = {
        {"failed-call report", "Нет",
         [] {
             return MessageBoxA(nullptr, "Ошибка вызова", "HRCHECK: ",
                                MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON1 | MB_TASKMODAL);
         },
         IDNO},
        {"standard error display", "ОК",
         [] {
             const Exception e(std::string_view("Сервер недоступен"));
             Application->ShowException(&e);
             return IDOK;
         },
         IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TForm* form = new TForm(nullptr);
        ASSERT_TRUE(vcltest::ShowAndActivate(form));
        vcltest::ShownBox box;
        vcltest::AnswerNextBox(c.press, &box, 5000, [&form] {
            TObject::Free(form);
            form = nullptr;
        });
        EXPECT_EQ(c.show(), c.expected);
        EXPECT_TRUE(box.shown);
        EXPECT_FALSE(box.hasOwner);
        EXPECT_EQ(form, nullptr) << "the window was not freed while the box was up";
        TObject::Free(form);
    }
}

// The buttons are checked as the answers they give; their texts where the
// layer writes them (on Windows they are the system's own, in its language).
TEST(MessageBox, ButtonsIconsAndDefaultsOfEachKind) {
    struct Case {
        UINT type;
        int press;
        std::vector<int> buttonIds;
        std::vector<std::string> buttons;
        const char* icon;
        int defaultId;
    } cases[] = {
        {MB_OK, IDOK, {IDOK}, {"ОК"}, "none", IDOK},
        {MB_OKCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON2,
         IDCANCEL,
         {IDOK, IDCANCEL},
         {"ОК", "Отмена"},
         "warning",
         IDCANCEL},
        {MB_YESNO | MB_ICONINFORMATION, IDYES, {IDYES, IDNO}, {"Да", "Нет"}, "information", IDYES},
        {MB_RETRYCANCEL | MB_ICONERROR,
         IDRETRY,
         {IDRETRY, IDCANCEL},
         {"Повторить", "Отмена"},
         "error",
         IDRETRY},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3,
         IDABORT,
         {IDABORT, IDRETRY, IDIGNORE},
         {"Прервать", "Повторить", "Пропустить"},
         "none",
         IDIGNORE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        vcltest::ShownBox box;
        vcltest::AnswerNextBox(c.press, &box);
        EXPECT_EQ(MessageBoxA(nullptr, "t", "Ошибка", c.type), c.press);
        EXPECT_EQ(box.buttonIds, c.buttonIds);
        EXPECT_EQ(box.defaultId, c.defaultId);
        if (vcltest::BoxTextsAreTheLayers()) {
            EXPECT_EQ(box.buttons, c.buttons);
        }
        EXPECT_EQ(box.icon, c.icon);
        EXPECT_EQ(box.title, "Ошибка");
    }
}

} // namespace
