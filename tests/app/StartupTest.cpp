#include <gtest/gtest.h>

#include "app/Main.h"
#include "app/Startup.h"
#include "platform/rtl/DateTime.h"
#include "platform/vcl/Testing.h"

// The whole start-up: the main form is created, shown (its show event sets the
// dates), the loop runs until the window closes, and the result is 0.
TEST(Startup, RunsTheMainWindowUntilItClosesAndReturnsZero) {
    SetClock([] { return EncodeDateTime(2010, 4, 14, 9, 0, 0, 0); });
    bool wasShown = false;
    TDateTime shownDate;
    vcltest::WhenLoopRuns([&] {
        wasShown = FormReport && FormReport->Visible();
        if (FormReport) {
            shownDate = FormReport->DateEnd->DateTime();
            FormReport->Close();
        }
    });
    EXPECT_EQ(Startup(), 0);
    ASSERT_NE(FormReport, nullptr);
    EXPECT_EQ(Application->MainForm(), FormReport);
    EXPECT_EQ(FormReport->Owner(), Application);
    EXPECT_TRUE(wasShown);
    EXPECT_DOUBLE_EQ(shownDate, EncodeDate(2010, 4, 14));
    EXPECT_FALSE(FormReport->Visible());
    SetClock(nullptr);
}
