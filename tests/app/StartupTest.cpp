#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/Main.h"
#include "app/Startup.h"
#include "hostapp/FleetStore.h"
#include "platform/com/Apartment.h"
#include "platform/rtl/DateTime.h"
#include "platform/win/MessageBox.h"
#include "selection/CarsFill.h"
#include "tests/hostapp/HostTestSupport.h"
#include "tests/support/InProcessHost.h"
#include "tests/support/vcl/Testing.h"

// The whole start-up: the main form is created, shown (its show event sets the
// dates), the loop runs until the window closes, and the result is 0.
TEST(Startup, RunsTheMainWindowUntilItClosesAndReturnsZero) {
    // The window's list is filled from an in-process host with an empty fleet.
    CoInitialize(nullptr);
    hostapp::test::TempDir dir;
    hostapp::FleetWriter(dir.File("empty.sqlite")).Commit();
    apptest::InProcessHost host(dir.File("empty.sqlite"), "");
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
    // The window's icon is the application's icon too.
    EXPECT_EQ(Application->Icon().ImageFiles(), FormReport->Icon().ImageFiles());
    EXPECT_EQ(host.Created(), 1) << "showing the window fills the list from the host";
    SetClock(nullptr);
    FreeFillResults();
    CoUninitialize();
}

// An error escaping the start-up's steps is shown by the standard error display
// (its text for the platform's Exception and the classes derived from it, no
// text for anything else) and the start-up still returns 0.
TEST(Startup, AnErrorEscapingTheStepsIsShownAndZeroIsReturned) {
    struct Case {
        const char* name;
        std::function<void()> step;
        std::string shown;
    } cases[] = {
        {"Exception", [] { throw Exception(std::string_view("Нет связи с сервером")); },
         "Нет связи с сервером"},
        {"derived from Exception", [] { throw EConvertError(std::string_view("Неверная дата")); },
         "Неверная дата"},
        {"std::runtime_error", [] { throw std::runtime_error("bad state"); }, ""},
        {"int", [] { throw 42; }, ""},
    };
    std::vector<MessageBoxRequest> seen;
    SetMessageBoxAnswerer([&](const MessageBoxRequest& r) {
        seen.push_back(r);
        return IDOK;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        bool after = false;
        EXPECT_EQ(RunStartupSteps([&] {
                      c.step();
                      after = true;
                  }),
                  0);
        EXPECT_FALSE(after);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].text, c.shown);
        EXPECT_EQ(seen[0].caption, "app_startup_test"); // the executable's name
        EXPECT_EQ(seen[0].type, UINT(MB_OK | MB_ICONSTOP));
    }
    // Steps that end normally show nothing.
    seen.clear();
    EXPECT_EQ(RunStartupSteps([] {}), 0);
    EXPECT_TRUE(seen.empty());
    SetMessageBoxAnswerer(nullptr);
}
