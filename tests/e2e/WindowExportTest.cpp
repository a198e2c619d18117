// The real window (offscreen) against the real trassant-host, started by the
// bus on the window's first call: the demo fleet in the list, exports in both
// formats read back by gpsbabel, and a host that dies or hangs in mid-run.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QElapsedTimer>

#include "app/Main.h"
#include "export/OleThread.h"
#include "export/TrackFiles.h"
#include "host/linux/TrassantTransport.h"
#include "hostapp/FleetStore.h"
#include "platform/com/Apartment.h"
#include "platform/com/HResult.h"
#include "selection/CarsFill.h"
#include "tests/e2e/HostProcess.h"
#include "tests/hostapp/HostTestSupport.h"
#include "tests/support/AnsweredBoxes.h"
#include "tests/support/InProcessHost.h"
#include "tests/support/Numbers.h"
#include "tests/support/vcl/Testing.h"

namespace {

using hostapp::test::TempDir;

const char* kBus = "dbus-send --session --print-reply --dest=org.freedesktop.DBus "
                   "/org/freedesktop/DBus org.freedesktop.DBus.";

// The options the bus starts the next host with.
void HostEnvironment(const std::string& dataHome, const std::string& args) {
    ASSERT_TRUE(e2e::SetHostEnvironment("--session", dataHome, args));
}

// The running host's process, 0 when none owns the name.
int HostPid() {
    const std::string out = e2e::Shell(std::string(kBus) + "GetConnectionUnixProcessID string:" +
                                       Trassant_tlb::TrassantBusName() + " 2>/dev/null");
    const std::size_t at = out.find("uint32 ");
    return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + 7);
}

// Whether the process has ended (gone, or a zombie its parent has not reaped).
bool ProcessEnded(int pid) {
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f) return true;
    char state = 0;
    const int n = std::fscanf(f, "%*d (%*[^)]) %c", &state);
    std::fclose(f);
    return n == 1 && state == 'Z';
}

// Lets a stopped host go on, asks it to end, and waits until it has: what it
// was writing is then finished or removed.
void StopHost() {
    if (const int pid = HostPid()) {
        ::kill(pid, SIGCONT);
        ::kill(pid, SIGTERM);
        for (int i = 0; i < 1000 && !ProcessEnded(pid); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Each file's bytes, by its name.
std::map<std::string, std::string> Contents(const std::string& folder,
                                            const std::vector<std::string>& names) {
    std::map<std::string, std::string> contents;
    for (const std::string& name : names)
        contents[name] = hostapp::test::ReadFile(folder + "/" + name);
    return contents;
}

bool PumpUntil(const std::function<bool()>& done, int ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        vcltest::ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

std::vector<std::string> Listing(const std::string& folder) {
    return hostapp::test::TempDirNames(folder);
}

long FileSize(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return 0;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fclose(f);
    return size;
}

// From the host's journal, from an offset on: each computed vehicle's device
// and trip count, in order.
std::vector<std::pair<int, int>> TripCounts(const std::string& journal, long from) {
    std::vector<std::pair<int, int>> out;
    int device = 0;
    FILE* f = std::fopen(journal.c_str(), "r");
    if (!f) return out;
    std::fseek(f, from, SEEK_SET);
    char buf[4096];
    while (std::fgets(buf, sizeof buf, f)) {
        const std::string line = buf;
        if (line.rfind("StartComputing(", 0) == 0) {
            device = std::atoi(line.c_str() + line.find(", ") + 2);
        } else if (line.rfind("get_TripsNum() -> 0x00000000 = ", 0) == 0) {
            out.emplace_back(device, std::atoi(line.c_str() + 31));
        }
    }
    std::fclose(f);
    return out;
}

struct WindowOnTheBus : testing::Test, testsupport::AnsweredBoxes {
    WindowOnTheBus() : AnsweredBoxes(IDYES) {}
    TempDir dir;
    TObjectPtr<TFormReport> form;

    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        SetProgramFolderForTests(dir.File("program"));
        HostEnvironment(dir.File("data"), "--journal " + dir.File("journal.txt"));
    }
    void TearDown() override {
        form.reset();
        FreeFillResults();
        StopHost();
        SetProgramFolderForTests("");
        CoSetCallTimeout(std::chrono::milliseconds(30000));
        CoUninitialize();
    }
    void Open() {
        form.reset(new TFormReport(Application));
        ASSERT_TRUE(vcltest::ShowAndWait(form.get()));
    }
    // Ticks every vehicle, picks the previous day and runs to the end.
    void Export(bool kml, bool trips) {
        form->btnCheckAllClick(nullptr);
        form->cmbPeriodTime->SetItemIndex(4);
        form->cmbPeriodTime->OnChange(form->cmbPeriodTime);
        form->rbtKML->SetChecked(kml);
        form->rbtPLT->SetChecked(!kml);
        form->chbTripsSeparate->SetChecked(trips);
        vcltest::ClickControl(form->btnCreate);
        ASSERT_NE(ExportThread, nullptr);
        ASSERT_TRUE(PumpUntil([] { return ExportThread == nullptr; }));
    }
};

// The demo fleet as the host's store holds it: each group a header, in the
// store's order, its vehicles sorted beneath.
TEST_F(WindowOnTheBus, TheListShowsTheDemoFleet) {
    Open();
    ASSERT_TRUE(boxes.empty()) << boxes[0].text;
    hostapp::FleetStore store(dir.File("data") + "/trassant-host/fleet.sqlite");
    std::vector<std::string> expected;
    for (std::size_t g = 0; g < store.Groups().size(); ++g) {
        expected.push_back("# " + store.Groups()[g].name);
        std::vector<std::pair<UnicodeString, int>> cars;
        for (std::size_t v : store.GroupVehicles(g)) {
            const hostapp::Vehicle& car = store.Vehicles()[v];
            cars.emplace_back(CarItemText(FromUtf8(car.model), car.device, FromUtf8(car.number)),
                              car.device);
        }
        SortCarEntries(cars);
        for (const auto& [text, device] : cars)
            expected.push_back(ToUtf8(text) + " " + std::to_string(device));
    }
    std::vector<std::string> shown;
    TCheckListBox* list = form->cblCarsList;
    for (int i = 0; i < list->Count(); ++i) {
        const std::string text = ToUtf8(list->Items().Strings(i));
        shown.push_back(list->Header(i) ? "# " + text
                                        : text + " " + std::to_string(CarRecord(*list, i)->Device));
    }
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(store.Groups().size(), 4u);
    EXPECT_EQ(GroupFileNames->Count(), 4);
}

// Every format and split: the names are exactly as the run computes them from
// the trips the host reported, and gpsbabel reads every file with its points.
TEST_F(WindowOnTheBus, ExportsEveryFormatThatGpsbabelReads) {
    Open();
    const TDateTime today = Date();
    const TDateTime begin = IncDay(today, -1);
    struct Case {
        bool kml, trips;
    } cases[] = {{false, true}, {false, false}, {true, true}, {true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kml ? "kml" : "plt") + (c.trips ? " trips" : " whole"));
        // The host keeps its journal open: read on from where it stands now.
        const long from = FileSize(dir.File("journal.txt"));
        Export(c.kml, c.trips);
        EXPECT_TRUE(boxes.empty());
        const std::string ext = c.kml ? "kml" : "plt";
        const std::string folder = dir.File("program") + "/" + ext;
        std::set<std::string> expected;
        const auto counts = TripCounts(dir.File("journal.txt"), from);
        EXPECT_EQ(counts.size(), 12u) << "every vehicle was computed";
        for (const auto& [device, trips] : counts)
            for (int j = 1; j <= trips; ++j) {
                const std::string path = TrackFileName(
                    folder, device, begin, today, c.trips ? j : 0, TripNumberWidth(trips), ext);
                expected.insert(path.substr(path.find_last_of('/') + 1));
            }
        ASSERT_FALSE(expected.empty());
        std::set<std::string> written;
        for (const std::string& name : Listing(folder)) {
            written.insert(name);
            const auto back = hostapp::test::ReadWithGpsbabel(folder + "/" + name, !c.kml);
            EXPECT_TRUE(back.ok) << name << ": " << back.error;
            EXPECT_FALSE(back.times.empty()) << name;
        }
        if (c.trips)
            EXPECT_EQ(written, expected);
        else
            for (const std::string& name : expected)
                EXPECT_TRUE(written.count(name)) << name;
    }
}

// The host dies in the middle of a run, or stops answering: the report comes,
// answered Yes it ends the run, the window is idle again, and no file is half
// written: each file is an earlier one, whole, or a new one, whole. A host
// that dies is asked about once, whatever the answer, and the run's box then
// says how far it got, in counts that match the files on disk.
TEST_F(WindowOnTheBus, AHostThatDiesOrHangsInMidRun) {
    Open();
    Export(false, true);
    const std::string folder = dir.File("program") + "/plt";
    const std::vector<std::string> first = Listing(folder);
    ASSERT_FALSE(first.empty());
    std::map<std::string, std::string> contents = Contents(folder, first);
    // Where the next host is to die: the fill's calls, WaitForInitializing,
    // then half of the run's calls other than the polls, whose number varies
    // with the machine's speed; so the death falls inside the run every time.
    std::size_t fillCalls = 0, runCalls = 0;
    bool inRun = false;
    for (const std::string& c : apptest::JournalCalls(dir.File("journal.txt"))) {
        inRun = inRun || c.rfind("WaitForInitializing", 0) == 0;
        if (!inRun)
            ++fillCalls;
        else if (c.rfind("get_ComputingBusy", 0) != 0 && c.rfind("get_ComputingPercents", 0) != 0)
            ++runCalls;
    }
    ASSERT_GT(runCalls, 20u);
    const std::size_t dieOn = fillCalls + 1 + runCalls / 2;
    form.reset();
    FreeFillResults();

    const struct {
        const char* name;
        bool dies;
        int answer;
    } cases[] = {{"dies, Yes", true, IDYES}, {"dies, No", true, IDNO}, {"hangs", false, IDYES}};
    for (const auto& how : cases) {
        SCOPED_TRACE(how.name);
        StopHost();
        boxes.clear();
        answer = how.answer;
        std::remove(dir.File("journal.txt").c_str());
        // A run that dies starts from an empty folder, so that what it wrote
        // can be told from the earlier files.
        if (how.dies)
            for (const std::string& name : first)
                std::remove((folder + "/" + name).c_str());
        HostEnvironment(dir.File("data"),
                        "--journal " + dir.File("journal.txt") +
                            (how.dies ? " --exit-after " + std::to_string(dieOn) : ""));
        Open();
        if (!how.dies) {
            CoSetCallTimeout(std::chrono::milliseconds(1500));
            form->btnCheckAllClick(nullptr);
            form->cmbPeriodTime->SetItemIndex(4);
            form->cmbPeriodTime->OnChange(form->cmbPeriodTime);
            form->chbTripsSeparate->SetChecked(true);
            vcltest::ClickControl(form->btnCreate);
            ASSERT_TRUE(PumpUntil([&] {
                return form->lblProgress->Caption().rfind(u"4 из", 0) == 0 || !ExportThread;
            }));
            ::kill(HostPid(), SIGSTOP);
            ASSERT_TRUE(PumpUntil([] { return ExportThread == nullptr; }));
        } else {
            Export(false, true);
        }
        EXPECT_EQ(form->btnCreate->Caption(), u"Выгрузить");
        EXPECT_TRUE(form->cblCarsList->Enabled());
        ASSERT_GE(boxes.size(), 1u) << "the failed-call report came";
        EXPECT_NE(boxes[0].text.find("Trassant_OCX"), std::string::npos) << boxes[0].text;
        if (how.dies) {
            // One report, then one box that says how far the run got.
            ASSERT_EQ(boxes.size(), 2u) << boxes.back().text;
            EXPECT_EQ(boxes[0].caption, "HRCHECK: ");
            EXPECT_EQ(boxes[1].caption, "Ошибка");
            const std::string& text = boxes[1].text;
            const std::string line = "Выгрузка остановлена ошибкой программы Трассант: ТС ";
            ASSERT_EQ(text.rfind(line, 0), 0u) << text;
            // "n из N, записано файлов: k."
            const std::vector<int> counts =
                testsupport::NumbersOf(text.substr(line.size(), text.find('.') - line.size()));
            ASSERT_EQ(counts.size(), 3u) << text;
            const int reached = counts[0], chosen = counts[1], written = counts[2];
            EXPECT_EQ(chosen, 12);
            EXPECT_GT(reached, 0);
            EXPECT_LT(reached, 13);
            EXPECT_NE(text.find("\n\nПрограмма Трассант закрылась, или связь с ней прервалась:\n"),
                      std::string::npos)
                << text;
            // What the box counts is what is on disk: whole files, nothing beside them.
            const std::vector<std::string> now = Listing(folder);
            EXPECT_EQ(static_cast<int>(now.size()), written) << text;
            std::set<std::string> devices;
            for (const std::string& name : now) {
                EXPECT_NE(name[0], '.') << "left beside the files: " << name;
                const auto back = hostapp::test::ReadWithGpsbabel(folder + "/" + name, true);
                EXPECT_TRUE(back.ok && !back.times.empty()) << name;
                EXPECT_EQ(hostapp::test::ReadFile(folder + "/" + name).size(), contents[name].size())
                    << name << " is whole";
                devices.insert(name.substr(0, name.find("__")));
            }
            EXPECT_LE(static_cast<int>(devices.size()), reached);
            // The earlier files back, for the next case.
            for (const auto& [name, bytes] : contents) {
                std::FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
                ASSERT_NE(f, nullptr);
                std::fwrite(bytes.data(), 1, bytes.size(), f);
                std::fclose(f);
            }
        }
        // A hung host may be in the middle of a file, under its temporary
        // name; let it go on and end first. Then nothing is beside the files:
        // no temporary, no file kept aside.
        StopHost();
        EXPECT_EQ(Listing(folder), first);
        for (const std::string& name : first) {
            const std::string now = hostapp::test::ReadFile(folder + "/" + name);
            const auto back = hostapp::test::ReadWithGpsbabel(folder + "/" + name, true);
            EXPECT_TRUE(back.ok && !back.times.empty()) << name;
            EXPECT_EQ(now.size(), contents[name].size()) << name << " is whole";
        }
        form.reset();
        FreeFillResults();
        CoSetCallTimeout(std::chrono::milliseconds(30000));
    }
}

// The host stops answering in the middle of a run (held with SIGSTOP, as a
// host busy in a modal dialog looks to the module). "Отмена" gives the window
// back idle within a second, with nothing to report; the files of an earlier
// run stay as they were; the host, let go, answers into nothing and the next
// run works. Closing the window during such a run ends it within its bound,
// and nothing is written after it.
TEST_F(WindowOnTheBus, CancelAndCloseAreObeyedWhileTheHostIsSilent) {
    Open();
    Export(false, true);
    const std::string folder = dir.File("program") + "/plt";
    const std::vector<std::string> first = Listing(folder);
    ASSERT_FALSE(first.empty());
    std::map<std::string, std::string> contents = Contents(folder, first);
    const auto expectFilesAsBefore = [&] {
        EXPECT_EQ(Listing(folder), first);
        EXPECT_EQ(Contents(folder, first), contents);
    };
    // Starts the same run again and holds the host silent once it is under way.
    const auto runAndSilenceTheHost = [&] {
        vcltest::ClickControl(form->btnCreate);
        EXPECT_NE(ExportThread, nullptr);
        EXPECT_TRUE(PumpUntil([&] { return form->lblProgress->Caption().rfind(u"3 из", 0) == 0; }));
        ::kill(HostPid(), SIGSTOP);
        // Long enough for the worker to be waiting for the host.
        PumpUntil([] { return false; }, 300);
        EXPECT_NE(ExportThread, nullptr) << "the run waits for the host";
    };

    for (const char* how : {"cancel", "close"}) {
        SCOPED_TRACE(how);
        boxes.clear();
        runAndSilenceTheHost();
        QElapsedTimer t;
        t.start();
        if (std::string(how) == "cancel") {
            vcltest::ClickControl(form->btnCreate);
            EXPECT_TRUE(PumpUntil([] { return ExportThread == nullptr; }, 1000));
            EXPECT_LT(t.elapsed(), 1000) << "idle within a second of the press";
            EXPECT_EQ(form->btnCreate->Caption(), u"Выгрузить");
            EXPECT_TRUE(form->btnCreate->Enabled());
            EXPECT_TRUE(form->cblCarsList->Enabled() && form->chbTripsSeparate->Enabled());
            EXPECT_EQ(form->ProgressBarAll->Position(), 0);
        } else {
            form->Close();
            EXPECT_EQ(ExportThread, nullptr);
            EXPECT_LT(t.elapsed(), 3500) << "the close waits no longer than its bound";
            form.reset();
            FreeFillResults();
        }
        EXPECT_TRUE(boxes.empty()) << boxes[0].text;
        // The host, let go, finds its client gone: what it wrote for it is
        // given up, and the earlier files stay whole.
        const int pid = HostPid();
        ::kill(pid, SIGCONT);
        PumpUntil([] { return false; }, 500);
        expectFilesAsBefore();
        EXPECT_TRUE(boxes.empty()) << boxes[0].text;
        EXPECT_EQ(HostPid(), pid) << "the host lives on";
        if (!form) Open();
    }
    // The next run works, with the host that was silent.
    Export(false, true);
    EXPECT_TRUE(boxes.empty()) << boxes[0].text;
    EXPECT_EQ(Listing(folder), first) << "the same files again, nothing beside them";
}

// A host that cannot write its larger files (a file-size limit on the host's
// process, which stops root as well): the smaller file is written, the run goes
// on to its end, and only then, with the window idle, one box says which file
// failed and why.
TEST(WindowAndALimitedHost, FilesTheHostCouldNotWriteAreToldAtTheEnd) {
    constexpr hostapp::UtcSeconds kDay = 1270080000; // 01.04.2010 00:00:00 UTC
    hostapp::test::ScopedZone zone{"UTC0"};
    TempDir dir;
    // 08:00-08:10 driving, twenty minutes standing, then eleven hours of driving:
    // a short trip and a long one.
    std::vector<std::pair<int, double>> steps;
    for (int t = 8 * 3600; t < 8 * 3600 + 600; t += 10)
        steps.emplace_back(t, 40);
    for (int t = 8 * 3600 + 600; t < 8 * 3600 + 1800; t += 30)
        steps.emplace_back(t, 0);
    for (int t = 8 * 3600 + 1800; t < 8 * 3600 + 1800 + 40000; t += 2)
        steps.emplace_back(t, 40);
    hostapp::test::MakeSmallStore(dir.File("fleet.sqlite"), hostapp::test::Track(kDay, steps));
    e2e::OwnBus bus;
    ASSERT_TRUE(bus.Running());
    const pid_t host =
        bus.SpawnHost("--db " + dir.File("fleet.sqlite"), dir.File("data"), 256 * 1024);
    ASSERT_NE(host, 0);
    ASSERT_TRUE(e2e::WaitForName(bus.Option()));

    const char* sessionBus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string savedBus = sessionBus ? sessionBus : "";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
    std::vector<MessageBoxRequest> boxes;
    bool idleAtBox = false;
    SetMessageBoxAnswerer([&](const MessageBoxRequest& r) {
        boxes.push_back(r);
        idleAtBox = ExportThread == nullptr;
        return IDOK;
    });
    SetProgramFolderForTests(dir.File("program"));
    SetClock([] { return EncodeDateTime(2010, 4, 2, 9, 0, 0, 0); });
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    {
        TObjectPtr<TFormReport> form(new TFormReport(Application));
        ASSERT_TRUE(vcltest::ShowAndWait(form.get()));
        form->btnCheckAllClick(nullptr);
        form->cmbPeriodTime->SetItemIndex(4); // yesterday: 01.04.2010
        form->cmbPeriodTime->OnChange(form->cmbPeriodTime);
        form->chbTripsSeparate->SetChecked(true);
        vcltest::ClickControl(form->btnCreate);
        ASSERT_TRUE(PumpUntil([] { return ExportThread == nullptr; }));
        vcltest::ProcessEvents();
    }
    FreeFillResults();
    CoUninitialize();
    SetClock(nullptr);
    SetProgramFolderForTests("");
    SetMessageBoxAnswerer(nullptr);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", savedBus.c_str(), 1);

    const std::string folder = dir.File("program") + "/plt";
    const TDateTime begin = EncodeDate(2010, 4, 1), end = EncodeDate(2010, 4, 2);
    const std::string small = TrackFileName(folder, 1234, begin, end, 1, 1, "plt");
    const std::string large = TrackFileName(folder, 1234, begin, end, 2, 1, "plt");
    EXPECT_EQ(Listing(folder), std::vector<std::string>{small.substr(folder.size() + 1)});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(idleAtBox);
    EXPECT_EQ(boxes[0].caption, "Ошибка");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONERROR));
    EXPECT_EQ(boxes[0].text, "Не удалось записать файлов: 1 из 2.\n" + large +
                                 "\nРазмер файла превышает установленное ограничение, его "
                                 "невозможно сохранить.");
    ::kill(host, SIGTERM);
    EXPECT_EQ(e2e::ExitStatus(host), 0) << "the host serves on after a failed write";
}

} // namespace
