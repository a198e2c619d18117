// The Export/Cancel button and the end of a run, through the window, with the
// host core in the test process.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/Main.h"
#include "export/OleThread.h"
#include "export/TrackFiles.h"
#include "hostapp/FleetStore.h"
#include "platform/com/Apartment.h"
#include "platform/com/HResult.h"
#include "platform/win/Files.h"
#include "selection/CarsFill.h"
#include "tests/app/HostOutOfReach.h"
#include "tests/hostapp/HostTestSupport.h"
#include "tests/support/AnsweredBoxes.h"
#include "tests/support/InProcessHost.h"
#include "tests/support/SystemText.h"
#include "tests/support/vcl/Testing.h"

namespace {

constexpr hostapp::UtcSeconds kDay = 1270080000; // 01.04.2010 00:00:00 UTC

bool PumpUntil(const std::function<bool()>& done, int ms = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < end) {
        vcltest::ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// The files a folder shows its user (hidden ones, named with a dot, aside).
int FileCount(const std::string& folder) {
    int n = 0;
    for (const std::string& name : hostapp::test::TempDirNames(folder))
        n += name[0] != '.';
    return n;
}

struct ExportControl : testing::Test, testsupport::AnsweredBoxes {
    ExportControl() : AnsweredBoxes(IDYES) {}
    hostapp::test::ScopedZone zone{"UTC0"};
    hostapp::test::TempDir dir;
    std::unique_ptr<apptest::InProcessHost> host;
    TObjectPtr<TFormReport> form;
    std::vector<bool> idleAtBox; // whether the window was idle when each box came

    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        onBox = [this](const MessageBoxRequest&) {
            idleAtBox.push_back(ExportThread == nullptr && form &&
                                form->btnCreate->Caption() == u"Выгрузить" &&
                                SettingsEnabled(true));
        };
        SetProgramFolderForTests(dir.File("program"));
        SetClock([] { return EncodeDateTime(2010, 4, 2, 9, 0, 0, 0); });
        std::vector<std::pair<int, double>> steps;
        for (int t = 8 * 3600; t < 9 * 3600; t += 30)
            steps.emplace_back(t, 40);
        hostapp::test::MakeSmallStore(dir.File("fleet.sqlite"), hostapp::test::Track(kDay, steps));
    }
    void TearDown() override {
        form.reset();
        FreeFillResults();
        host.reset();
        SetClock(nullptr);
        SetProgramFolderForTests("");
        CoUninitialize();
    }
    // The window shown and filled (Автобусы: 00042, ПАЗ; Пустая; Грузовые: КамАЗ),
    // the period set to the previous day.
    void Open(int computeMs = 0, std::vector<hostapp::FaultRule> faults = {}) {
        host = std::make_unique<apptest::InProcessHost>(dir.File("fleet.sqlite"),
                                                        dir.File("journal.txt"), faults, computeMs);
        form.reset(new TFormReport(Application));
        ASSERT_TRUE(vcltest::ShowAndWait(form.get()));
        ASSERT_EQ(form->cblCarsList->Count(), 6);
        form->cmbPeriodTime->SetItemIndex(4);
        form->cmbPeriodTime->OnChange(form->cmbPeriodTime);
    }
    void Press() { vcltest::ClickControl(form->btnCreate); }
    bool SettingsEnabled(bool enabled) {
        for (TControl* c : std::initializer_list<TControl*>{
                 form->cblCarsList, form->cmbPeriodTime, form->DateBegin, form->DateEnd,
                 form->TimeBegin, form->TimeEnd, form->chbTripsSeparate, form->rbtKML,
                 form->rbtPLT})
            if (c->Enabled() != enabled) return false;
        return true;
    }
    void ExpectIdle() {
        EXPECT_EQ(ExportThread, nullptr);
        EXPECT_EQ(form->btnCreate->Caption(), u"Выгрузить");
        EXPECT_TRUE(SettingsEnabled(true));
        EXPECT_EQ(form->ProgressBarAll->Position(), 0);
        EXPECT_EQ(form->ProgressBarOne->Position(), 0);
        for (TLabel* l : {form->lblGroup, form->lblProgress, form->lblTS})
            EXPECT_EQ(l->Caption(), u"");
    }
    // The end of a run that one "Ошибка" box tells of, shown with the window idle.
    void ExpectOneErrorBoxWhenIdle() {
        ExpectIdle();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(idleAtBox[0]);
        EXPECT_EQ(boxes[0].caption, "Ошибка");
        EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONERROR));
    }
    std::string PltFolder() { return dir.File("program") + PathDelim + "plt"; }
};

TEST_F(ExportControl, NothingTickedOnlySaysSo) {
    Open();
    form->cblCarsList->SetChecked(1, false);
    Press();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Не выбрано ни одного ТС");
    EXPECT_EQ(boxes[0].caption, "Ошибка");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK));
    // A ticked header is not a vehicle.
    form->cblCarsList->SetChecked(0, true);
    Press();
    EXPECT_EQ(boxes.size(), 2u);
    ExpectIdle();
    EXPECT_EQ(FileCount(PltFolder()), 0);
}

TEST_F(ExportControl, ARunDisablesTheSettingsExportsAndReturnsToIdle) {
    Open();
    form->btnCheckAllClick(nullptr);
    form->chbTripsSeparate->SetChecked(true);
    Press();
    EXPECT_NE(ExportThread, nullptr);
    EXPECT_EQ(form->btnCreate->Caption(), u"Отмена");
    EXPECT_TRUE(SettingsEnabled(false));
    EXPECT_TRUE(form->btnCheckAll->Enabled() && form->btnAbout->Enabled() &&
                form->btnCreate->Enabled());
    // What the labels showed while the run went on.
    std::vector<std::u16string> shown;
    ASSERT_TRUE(PumpUntil([&] {
        if (shown.empty() || shown.back() != form->lblProgress->Caption())
            shown.push_back(form->lblProgress->Caption());
        return ExportThread == nullptr;
    }));
    ExpectIdle();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(FileCount(PltFolder()), 1) << "only the bus has data that day";
    EXPECT_NE(std::find(shown.begin(), shown.end(), u"1 из 3"), shown.end());
}

TEST_F(ExportControl, CancelStopsTheRunEvenWithNothingTickedAnyMore) {
    Open(3000);
    form->cblCarsList->SetChecked(2, true);
    Press();
    ASSERT_NE(ExportThread, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return form->lblProgress->Caption() == u"1 из 1"; }));
    form->btnDecheckAllClick(nullptr);
    // The press is the button's handler itself, without a turn of the message
    // loop: the worker, asked to stop, ends at its next poll of the host, and
    // the press waits for that end, so the window is idle when it returns.
    form->btnCreate->OnClick(form->btnCreate); // "Отмена": cancels, with no message
    ExpectIdle();
    EXPECT_TRUE(form->btnCreate->Enabled());
    EXPECT_TRUE(boxes.empty()) << "a cancelled run without failed files ends without a word: "
                               << (boxes.empty() ? "" : boxes[0].text);
    EXPECT_EQ(FileCount(PltFolder()), 0) << "the vehicle was still computing";
    // The next press with a tick starts a new run.
    form->cblCarsList->SetChecked(2, true);
    Press();
    EXPECT_NE(ExportThread, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return ExportThread == nullptr; }));
    EXPECT_EQ(FileCount(PltFolder()), 1);
}

// A period that ends where or before it begins is refused before any run: one
// box, in the window's words, and the host is asked nothing.
TEST_F(ExportControl, AnEmptyOrReversedPeriodIsRefusedWithoutAskingTheHost) {
    Open();
    form->cblCarsList->SetChecked(2, true);
    struct Case {
        const char* name;
        TDateTime beginDate, beginTime, endDate, endTime;
        const char* text;
    } cases[] = {
        {"empty, as at start-up", EncodeDate(2010, 4, 2), 0.0, EncodeDate(2010, 4, 2), 0.0,
         "Конец периода «02.04.2010 00:00» не позже его начала «02.04.2010 00:00»."},
        {"reversed", EncodeDate(2010, 11, 6), 0.0, EncodeDate(2010, 10, 1), EncodeTime(9, 30, 0, 0),
         "Конец периода «01.10.2010 09:30» не позже его начала «06.11.2010 00:00»."},
        {"reversed by the time of day", EncodeDate(2010, 4, 1), EncodeTime(12, 0, 0, 0),
         EncodeDate(2010, 4, 1), EncodeTime(11, 59, 0, 0),
         "Конец периода «01.04.2010 11:59» не позже его начала «01.04.2010 12:00»."},
    };
    const std::size_t callsBefore = apptest::JournalCalls(dir.File("journal.txt")).size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        form->DateBegin->SetDate(c.beginDate);
        form->TimeBegin->SetTime(c.beginTime);
        form->DateEnd->SetDate(c.endDate);
        form->TimeEnd->SetTime(c.endTime);
        Press();
        EXPECT_EQ(ExportThread, nullptr) << "no run";
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Ошибка");
        EXPECT_EQ(boxes[0].text, std::string(c.text) +
                                     "\nВыберите период, который кончается позже, чем начинается.");
        ExpectIdle();
    }
    EXPECT_EQ(apptest::JournalCalls(dir.File("journal.txt")).size(), callsBefore)
        << "the host was asked nothing";
    EXPECT_FALSE(DirectoryExists(PltFolder()));
}

// A run that an error ended says so once, with the window idle: how far it
// got and why. A run that a failed-call report ended (answered Yes) says it
// too, after the report: the report names the call, not what is on disk.
TEST_F(ExportControl, ARunThatAnErrorEndedSaysSoOnce) {
    Open();
    form->btnCheckAllClick(nullptr);
    // The host goes after the list is filled, and none is reachable: the
    // worker's connection fails.
    host.reset();
    {
        const apptest::HostOutOfReach noHost(dir.Path());
        ASSERT_EQ(noHost.Failure(), "");
        Press();
        ASSERT_TRUE(PumpUntil([&] { return ExportThread == nullptr; }));
    }
    ASSERT_NO_FATAL_FAILURE(ExpectOneErrorBoxWhenIdle());
    const std::string first = "Выгрузка остановлена ошибкой программы Трассант: ТС 0 из 3, "
                              "записано файлов: 0.\n\nПрограмма Трассант недоступна: ";
    EXPECT_EQ(boxes[0].text.rfind(first, 0), 0u) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("Проверьте:"), std::string::npos) << boxes[0].text;

    // A failed read of the second vehicle, its report answered Yes: the
    // report, then the run's box once the window is idle.
    boxes.clear();
    idleAtBox.clear();
    host = std::make_unique<apptest::InProcessHost>(
        dir.File("fleet.sqlite"), dir.File("journal2.txt"),
        std::vector<hostapp::FaultRule>{{"get_TripsNum", E_FAIL, 2}}, 0);
    Press();
    ASSERT_TRUE(PumpUntil([&] { return ExportThread == nullptr; }));
    ExpectIdle();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "HRCHECK: ");
    EXPECT_FALSE(idleAtBox[0]) << "the report comes during the run";
    EXPECT_TRUE(idleAtBox[1]);
    EXPECT_EQ(boxes[1].caption, "Ошибка");
    EXPECT_EQ(boxes[1].type, static_cast<UINT>(MB_OK | MB_ICONERROR));
    // 00042 (no data that day) done, ПАЗ reached; its file never asked for.
    EXPECT_EQ(boxes[1].text, "Выгрузка остановлена ошибкой программы Трассант: ТС 2 из 3, "
                             "записано файлов: 0.\n\nПрограмма Трассант ответила ошибкой на "
                             "запрос модуля:\n" +
                                 testsupport::SystemText(E_FAIL));
    EXPECT_EQ(FileCount(PltFolder()), 0);
}

// A run whose files the host refused says so once, after the window is idle;
// a run that asked for no file at all (a period without data) ends silently.
TEST_F(ExportControl, ARunWithFilesNotWrittenSaysSoOnceAtTheEnd) {
    Open(0, {{"ExportTrackToFile", MakeHResult(0x80070070), 0}});
    form->btnCheckAllClick(nullptr);
    Press();
    ASSERT_TRUE(PumpUntil([&] { return ExportThread == nullptr; }));
    ASSERT_NO_FATAL_FAILURE(ExpectOneErrorBoxWhenIdle());
    EXPECT_EQ(boxes[0].text, "Не удалось записать файлов: 1 из 1.\n" +
                                 TrackFileName(PltFolder(), 1234, EncodeDate(2010, 4, 1),
                                               EncodeDate(2010, 4, 2), 0, 1, "plt") +
                                 "\n" + testsupport::SystemText(MakeHResult(0x80070070)));
    EXPECT_EQ(FileCount(PltFolder()), 0);

    // The period before the data: no file asked for, no word.
    boxes.clear();
    form->cmbPeriodTime->SetItemIndex(1); // today, a day after the data
    form->cmbPeriodTime->OnChange(form->cmbPeriodTime);
    Press();
    ASSERT_TRUE(PumpUntil([&] { return ExportThread == nullptr; }));
    ExpectIdle();
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ExportControl, AWorkerThatCannotStartPutsTheWindowBackAndSaysWhy) {
    Open();
    form->cblCarsList->SetChecked(2, true); // ПАЗ, the one with data
    TThread::SetStartFailureForTests(EAGAIN);
    Press();
    TThread::SetStartFailureForTests(0);
    ExpectIdle();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Ошибка");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONERROR));
    EXPECT_EQ(boxes[0].text, "Не удалось начать выгрузку:\nНе удалось запустить поток: "
                             "Недостаточно системных ресурсов для завершения операции.");
    // The next press starts a run as usual.
    Press();
    EXPECT_NE(ExportThread, nullptr);
    EXPECT_EQ(boxes.size(), 1u);
    ASSERT_TRUE(PumpUntil([&] { return ExportThread == nullptr; }));
    EXPECT_EQ(FileCount(PltFolder()), 1);
}

// Closing the window during a run stops the run and waits for it, serving its
// calls to the main thread, before the window goes.
TEST_F(ExportControl, ClosingTheWindowDuringARunEndsTheRunFirst) {
    Open(1500);
    form->btnCheckAllClick(nullptr);
    Press();
    ASSERT_NE(ExportThread, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return form->lblProgress->Caption() == u"1 из 3"; }));
    form->Close();
    EXPECT_EQ(ExportThread, nullptr);
    form.reset();
    EXPECT_EQ(FileCount(PltFolder()), 0);
}

} // namespace
