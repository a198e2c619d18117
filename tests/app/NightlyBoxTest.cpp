#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Main.h"
#include "app/NightlyBox.h"
#include "app/Startup.h"
#include "hostapp/FleetStore.h"
#include "nightly/NightlyLog.h"
#include "platform/com/Apartment.h"
#include "platform/rtl/DateTime.h"
#include "selection/CarsFill.h"
#include "tests/app/UserState.h"
#include "tests/hostapp/HostTestSupport.h"
#include "tests/support/AnsweredBoxes.h"
#include "tests/support/InProcessHost.h"
#include "tests/support/TempFolder.h"
#include "tests/support/vcl/Testing.h"

// The window's word on the nightly export: a failed night's box at the start
// of the window, once; nothing after a good night.

namespace {

TDateTime Day(int day) {
    return EncodeDate(2026, 12, day);
}

// A run of the nightly export as the command logs it.
TNightlyRun NightlyRun(TDateTime started, std::vector<TDateTime> exported, std::vector<TDateTime> undone,
                std::string error) {
    TNightlyRun run;
    run.Id = NewNightlyRunId(started);
    run.Started = started;
    run.Ended = started + EncodeTime(0, 5, 0, 0);
    run.Folder = "/tracks";
    run.Selection = "--all";
    run.Format = "kml";
    run.Trips = true;
    run.DaysExported = std::move(exported);
    run.DaysUndone = std::move(undone);
    run.VehiclesChosen = 12;
    run.Vehicles = run.DaysUndone.empty() ? 12 : 0;
    run.Errors = run.DaysUndone.empty() ? 0 : 1;
    run.ExitCode = run.DaysUndone.empty() ? 0 : 1;
    run.FirstError = std::move(error);
    return run;
}

const char* const kUnreachable = "Программа Трассант недоступна: хост не зарегистрирован.";

struct NightlyBox : testing::Test {
    testsupport::TempFolder state{"nightly-box"};
    testsupport::AnsweredBoxes answered{IDOK};
    std::string log;
    void SetUp() override {
        UseUserStateBase(state.Utf8());
        log = DefaultNightlyLogPath();
        ASSERT_EQ(log.rfind(state.Utf8(), 0), 0u) << log;
    }
    void Append(const TNightlyRun& run) { ASSERT_EQ(AppendNightlyRun(log, run), ""); }
};

} // namespace

// The whole start: the box comes once the window is shown, names the days,
// the reason and the log; the next start (the same call) shows nothing.
TEST_F(NightlyBox, AFailedNightIsShownOnceWhenTheWindowStarts) {
    Append(NightlyRun(Day(12) + EncodeTime(2, 0, 0, 0), {Day(11)}, {}, ""));
    Append(NightlyRun(Day(14) + EncodeTime(2, 0, 0, 0), {}, {Day(11), Day(12), Day(13)}, kUnreachable));
    // A night that went well after it leaves the failed one to be told.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    hostapp::test::TempDir dir;
    hostapp::FleetWriter(dir.File("empty.sqlite")).Commit();
    apptest::InProcessHost host(dir.File("empty.sqlite"), "");
    bool windowShownAtTheBox = false;
    answered.onBox = [&](const MessageBoxRequest&) {
        windowShownAtTheBox = FormReport && FormReport->Visible();
    };
    // Closed after whatever the start queued for the loop has run.
    vcltest::WhenLoopRuns([] {
        vcltest::WhenLoopRuns([] {
            if (FormReport) FormReport->Close();
        });
    });
    EXPECT_EQ(Startup(), 0);
    FreeFillResults();
    CoUninitialize();

    ASSERT_EQ(answered.boxes.size(), 1u);
    const MessageBoxRequest& box = answered.boxes[0];
    EXPECT_EQ(box.caption, "Ночная выгрузка");
    EXPECT_EQ(box.type, UINT(MB_OK | MB_ICONWARNING));
    EXPECT_TRUE(windowShownAtTheBox);
    EXPECT_NE(box.text.find("11.12.2026-13.12.2026"), std::string::npos) << box.text;
    EXPECT_NE(box.text.find(kUnreachable), std::string::npos) << box.text;
    EXPECT_NE(box.text.find(log), std::string::npos) << box.text;
    EXPECT_EQ(box.text.find("12.12.2026 в 02"), std::string::npos) << "the good night is not named";

    answered.boxes.clear();
    ShowNightlyFailures(log);
    EXPECT_TRUE(answered.boxes.empty()) << "shown once";
    EXPECT_TRUE(UnshownFailedNightlyRuns(log).Runs.empty());
}

TEST_F(NightlyBox, AGoodNightOrNoLogShowsNothing) {
    ShowNightlyFailures(log);
    EXPECT_TRUE(answered.boxes.empty()) << "no log yet";
    Append(NightlyRun(Day(14) + EncodeTime(2, 0, 0, 0), {Day(11), Day(12), Day(13)}, {}, ""));
    ShowNightlyFailures(log);
    EXPECT_TRUE(answered.boxes.empty());
}

// What the box says of each run: the days still not exported (those a later
// run exported since are left out), the days too old to be, a failure with
// no days; a run caught up since in full is not named at all.
TEST_F(NightlyBox, TheBoxNamesOnlyWhatIsStillUndone) {
    TUnshownNightlyRuns unshown;
    unshown.LogPath = "/state/nightly-log.txt";
    unshown.Runs.push_back(NightlyRun(Day(10) + EncodeTime(2, 0, 0, 0), {}, {Day(9)}, "ошибка девятого"));
    unshown.Runs.push_back(NightlyRun(Day(12) + EncodeTime(2, 0, 0, 0), {}, {Day(10), Day(11)}, "ошибка диска:   нет места  "));
    TNightlyRun skipped = NightlyRun(Day(13) + EncodeTime(2, 0, 0, 0), {Day(12)}, {}, "");
    skipped.DaysSkipped = {EncodeDate(2026, 10, 1), EncodeDate(2026, 10, 2)};
    unshown.Runs.push_back(skipped);
    TNightlyRun failedOutright = NightlyRun(Day(14) + EncodeTime(2, 0, 0, 0), {}, {}, "запись заблокирована");
    failedOutright.ExitCode = 1;
    unshown.Runs.push_back(failedOutright);
    // The 9th and the 10th were exported by a later run.
    const TDoneSince doneSince = [](const TNightlyRun&, TDateTime day) {
        return day == Day(9) || day == Day(10);
    };
    const std::string text = NightlyBoxText(unshown, doneSince);
    EXPECT_EQ(text.find("ошибка девятого"), std::string::npos) << "caught up since:\n" << text;
    EXPECT_NE(text.find("треки за 11.12.2026;"), std::string::npos) << text;
    EXPECT_EQ(text.find("10.12.2026-"), std::string::npos) << text;
    EXPECT_NE(text.find("причина: ошибка диска: нет места\n"), std::string::npos) << "on one line:\n" << text;
    EXPECT_NE(text.find("01.10.2026-02.10.2026"), std::string::npos) << text;
    EXPECT_NE(text.find("запись заблокирована"), std::string::npos) << text;
    EXPECT_NE(text.find("Журнал ночной выгрузки: /state/nightly-log.txt"), std::string::npos) << text;

    // Everything caught up since: no box at all.
    unshown.Runs.resize(1);
    EXPECT_EQ(NightlyBoxText(unshown, doneSince), "");
}
