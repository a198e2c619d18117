// The export command against the real trassant-host, each case on a bus of its
// own: the host hears from the command exactly what it hears from a window run
// with the same settings, the files are the same and readable, Ctrl+C stops the
// run without leaving a half file, and failures end with their codes. The
// command runs with no display in its environment.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/Main.h"
#include "export/TrackFiles.h"
#include "hostapp/HostStore.h"
#include "platform/com/Apartment.h"
#include "platform/com/HResult.h"
#include "platform/rtl/DateTime.h"
#include "selection/CarsFill.h"
#include "selection/PeriodPresets.h"
#include "tests/e2e/HostProcess.h"
#include "tests/hostapp/HostFixtures.h"
#include "tests/hostapp/HostTestSupport.h"
#include "tests/support/Lines.h"
#include "tests/support/linux/ChildProcess.h"
#include "tests/support/vcl/Testing.h"

extern char** environ;

namespace {

using e2e::BuildDir;
using hostapp::test::ReadFile;
using hostapp::test::TempDir;
using testsupport::Lines;

// A command's run may take a while on a loaded machine.
int ExitStatus(pid_t pid) {
    return e2e::ExitStatus(pid, 180);
}

// A bus daemon of the case's own; the host it starts gets `hostArgs` and keeps
// its demo fleet in the case's folder.
class OwnBus : public e2e::OwnBus {
public:
    OwnBus(const TempDir& dir, const std::string& hostArgs)
        : ready_(Running() && e2e::SetHostEnvironment(Option(), dir.File("data"), hostArgs)) {}
    bool Ready() const { return ready_; }

private:
    bool ready_;
};

// trassant-export with these arguments, on the bus, with no display: stdout
// and stderr to files in the folder.
struct Command {
    pid_t pid = 0;
    std::string outFile, errFile;
};
// With ownGroup, in a process group of its own, as a shell puts a command it
// runs in the foreground: the group a terminal's Ctrl+C goes to.
Command StartCommand(const TempDir& dir, const OwnBus& bus, const std::vector<std::string>& args,
                     const std::string& name, bool ownGroup = false) {
    Command c;
    c.outFile = dir.File(name + ".out");
    c.errFile = dir.File(name + ".err");
    testsupport::ChildStart start;
    start.argv = {BuildDir() + "/bin/trassant-export"};
    start.argv.insert(start.argv.end(), args.begin(), args.end());
    const char* tmp = std::getenv("TMPDIR");
    // No DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM: the command must not need them.
    start.environment = {"DBUS_SESSION_BUS_ADDRESS=" + bus.Address(),
                         std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : ""),
                         std::string("TMPDIR=") + (tmp ? tmp : "/tmp"), "LANG=C.UTF-8"};
    start.outFile = c.outFile;
    start.errFile = c.errFile;
    start.ownGroup = ownGroup;
    c.pid = testsupport::StartChild(start);
    return c;
}

// The README's form from a shell without a session bus: `dbus-run-session
// --config-file=<build's> -- trassant-export ARGS`, in a process group of its
// own (the terminal's foreground group: the bus daemon is in it as well, and
// ends with a Ctrl+C). The host the bus starts keeps its demo fleet in the
// case's folder and takes hostArgs. stdout to name.out; stderr (the bus's as
// well) to name.err.
Command StartInBusSession(const TempDir& dir, const std::vector<std::string>& args,
                          const std::string& hostArgs, const std::string& name) {
    Command c;
    c.outFile = dir.File(name + ".out");
    c.errFile = dir.File(name + ".err");
    testsupport::ChildStart start;
    start.argv = {"dbus-run-session", "--config-file=" + BuildDir() + "/dbus/session.conf", "--",
                  BuildDir() + "/bin/trassant-export"};
    start.argv.insert(start.argv.end(), args.begin(), args.end());
    const char* tmp = std::getenv("TMPDIR");
    start.environment = {std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : ""),
                         std::string("TMPDIR=") + (tmp ? tmp : "/tmp"),
                         "XDG_DATA_HOME=" + dir.File("data"), "TRASSANT_HOST_ARGS=" + hostArgs,
                         "LANG=C.UTF-8"};
    start.outFile = c.outFile;
    start.errFile = c.errFile;
    start.ownGroup = true;
    start.searchPath = true;
    c.pid = testsupport::StartChild(start);
    return c;
}

// The journal as the comparison sees it: the output folder named alike, and
// each stretch of polling while the host computes as one line, since how often
// the loop finds the host still busy is a matter of timing.
std::vector<std::string> Calls(const std::string& journal, const std::string& outputRoot) {
    std::vector<std::string> calls;
    for (std::string line : Lines(journal)) {
        for (std::size_t at; (at = line.find(outputRoot)) != std::string::npos;)
            line.replace(at, outputRoot.size(), "<out>");
        const bool poll =
            line.rfind("get_ComputingPercents(", 0) == 0 ||
            (line.rfind("get_ComputingBusy(", 0) == 0 && line.substr(line.size() - 4) != " = 0");
        if (poll) line = "<polls while busy>";
        if (poll && !calls.empty() && calls.back() == line) continue;
        calls.push_back(line);
    }
    return calls;
}

// The file names in a folder, sorted.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// One run's settings, for the window and for the command.
struct Settings {
    const char* name;
    std::vector<std::string> args;
    TPeriodPreset preset;
    bool kml, trips;
    int vehicles; // how many the arguments choose
    // Ticks the window's vehicles as the arguments choose them.
    std::function<void(TFormReport*)> tick;
};

int IndexOf(TCheckListBox* list, const UnicodeString& text) {
    for (int i = 0; i < list->Count(); ++i)
        if (list->Items().Strings(i) == text) return i;
    return -1;
}

// The window run: shown (which fills the list), set, ticked, Export pressed,
// and waited for until the run has ended. The files go to `folder`.
void RunWindow(const Settings& s, const std::string& folder) {
    SetProgramFolderForTests(folder);
    TObjectPtr<TFormReport> form(new TFormReport(Application));
    ASSERT_TRUE(vcltest::ShowAndWait(form.get()));
    ASSERT_GT(form->cblCarsList->Count(), 0);
    form->cmbPeriodTime->SetItemIndex(s.preset);
    form->cmbPeriodTimeChange(form->cmbPeriodTime);
    vcltest::ClickControl(s.kml ? static_cast<TControl*>(form->rbtKML) : form->rbtPLT);
    if (s.trips) vcltest::ClickControl(form->chbTripsSeparate);
    ASSERT_EQ(form->rbtKML->Checked(), s.kml);
    ASSERT_EQ(form->chbTripsSeparate->Checked(), s.trips);
    s.tick(form.get());
    vcltest::ClickControl(form->btnCreate);
    ASSERT_NE(ExportThread, nullptr);
    for (int i = 0; i < 180 * 50 && ExportThread; ++i) {
        vcltest::ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(ExportThread, nullptr) << "the window's run did not end";
    form.reset();
    FreeFillResults();
    SetProgramFolderForTests("");
}

class CommandAndWindow : public testing::TestWithParam<Settings> {};

TEST_P(CommandAndWindow, TheHostHearsTheSameCallsAndTheSameFilesAreWritten) {
    const Settings& s = GetParam();
    TempDir dir;
    // Computing lasts long enough that every vehicle is polled at least once.
    OwnBus bus(dir, "--journal " + dir.File("journal.txt") + " --compute-ms 150");
    ASSERT_TRUE(bus.Ready());
    const std::string ext = s.kml ? "kml" : "plt";

    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    RunWindow(s, dir.File("window"));
    CoUninitialize();
    const std::string windowJournal = ReadFile(dir.File("journal.txt"));

    std::vector<std::string> args{"--export"};
    args.insert(args.end(), s.args.begin(), s.args.end());
    args.insert(args.end(), {"--format", ext, "--out", dir.File("command")});
    if (s.trips) args.push_back("--trips");
    const Command c = StartCommand(dir, bus, args, "command");
    ASSERT_NE(c.pid, 0);
    EXPECT_EQ(ExitStatus(c.pid), 0) << ReadFile(c.errFile);
    const std::string commandJournal =
        ReadFile(dir.File("journal.txt")).substr(windowJournal.size());

    const auto windowCalls = Calls(windowJournal, dir.File("window"));
    EXPECT_NE(std::find(windowCalls.begin(), windowCalls.end(), "<polls while busy>"),
              windowCalls.end());
    EXPECT_EQ(Calls(commandJournal, dir.File("command")), windowCalls);

    // The same names; each file on its own line of the output, read back by gpsbabel.
    const std::vector<std::string> names = Names(dir.File("command/" + ext));
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names, Names(dir.File("window/" + ext)));
    const std::vector<std::string> out = Lines(ReadFile(c.outFile));
    ASSERT_FALSE(out.empty());
    for (const std::string& name : names) {
        const std::string path = dir.File("command/" + ext + "/" + name);
        EXPECT_NE(std::find(out.begin(), out.end(), path), out.end()) << path;
        const auto back = hostapp::test::ReadWithGpsbabel(path, !s.kml);
        EXPECT_TRUE(back.ok) << path << ": " << back.error;
        EXPECT_GE(back.times.size(), 2u) << path;
    }
    EXPECT_EQ(out.back(), "Выгрузка завершена: ТС " + std::to_string(s.vehicles) + " из " +
                              std::to_string(s.vehicles) +
                              ", записано файлов: " + std::to_string(names.size()) + ", ошибок: 0");
    EXPECT_EQ(ReadFile(c.errFile), "");
}

const Settings kSettings[] = {
    // The nightly export: the whole fleet, yesterday, KML split into trips.
    {"AllYesterdayKmlTrips",
     {"--all", "--period", "yesterday"},
     ppYesterday,
     true,
     true,
     12,
     [](TFormReport* f) { vcltest::ClickControl(f->btnCheckAll); }},
    // A group and a vehicle of another group; PLT, unsplit.
    {"GroupAndDeviceLastWeekPlt",
     {"--group", "Коммунальная служба", "--device", "2002", "--period", "last-week"},
     ppLastWeek,
     false,
     false,
     4,
     [](TFormReport* f) {
         // The group's vehicles one by one, then the other group's vehicle.
         TCheckListBox* list = f->cblCarsList;
         for (int i = IndexOf(list, u"Коммунальная служба") + 1; i < list->Count(); ++i)
             if (!list->Header(i)) vcltest::ClickItemCheckBox(list, i);
         vcltest::ClickItemCheckBox(list, IndexOf(list, u"МАЗ-5440 - Р777РР50"));
         ASSERT_EQ(f->CheckedTSCount(), 4);
     }},
};
INSTANTIATE_TEST_SUITE_P(Runs, CommandAndWindow, testing::ValuesIn(kSettings),
                         [](const testing::TestParamInfo<Settings>& i) { return i.param.name; });

// Ctrl+C while the host computes the second vehicle: the run stops there with
// 130; the files listed are whole and nothing else is left in the folder. The
// bus is the session's (outside the command's process group, as a desktop's):
// the host, which left the session it was started in, keeps serving.
TEST(ExportCommand, CtrlCStopsTheRunWith130AndLeavesNoHalfFile) {
    TempDir dir;
    OwnBus bus(dir, "--compute-ms 2000");
    ASSERT_TRUE(bus.Ready());
    const Command c = StartCommand(
        dir, bus, {"--export", "--all", "--period", "yesterday", "--out", dir.File("out")}, "run",
        true);
    ASSERT_NE(c.pid, 0);
    bool fileListed = false;
    for (int i = 0; i < 120 * 20 && !fileListed; ++i) {
        fileListed = ReadFile(c.outFile).find(".plt\n") != std::string::npos;
        if (!fileListed) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(fileListed) << ReadFile(c.outFile) << ReadFile(c.errFile);
    const pid_t host = e2e::HostNameOwnerPid(bus.Option());
    ASSERT_NE(host, 0);
    // Started by the bus, the host is a session of its own.
    EXPECT_EQ(::getsid(host), host);
    ::kill(-c.pid, SIGINT);
    EXPECT_EQ(ExitStatus(c.pid), 130) << ReadFile(c.errFile);
    EXPECT_EQ(ReadFile(c.errFile), "");

    const std::vector<std::string> out = Lines(ReadFile(c.outFile));
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back().rfind("Выгрузка прервана пользователем: ТС ", 0), 0u) << out.back();
    EXPECT_NE(out.back().find(" из 12, "), std::string::npos) << out.back();
    EXPECT_NE(out.back().find(", ошибок: 0"), std::string::npos) << out.back();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(e2e::ProcessAlive(host)) << "the command's Ctrl+C ended the session's host";
    EXPECT_EQ(e2e::HostNameOwnerPid(bus.Option()), host);
    std::vector<std::string> listed;
    for (const std::string& line : out)
        if (line.size() > 4 && line.substr(line.size() - 4) == ".plt") listed.push_back(line);
    std::vector<std::string> present;
    for (const std::string& name : Names(dir.File("out/plt")))
        present.push_back(dir.File("out/plt/" + name));
    EXPECT_EQ(present, listed) << "a file the run did not finish, or a temporary one, is left";
    EXPECT_LT(listed.size(), 12u) << "the run was not stopped";
    for (const std::string& path : present) {
        const auto back = hostapp::test::ReadWithGpsbabel(path, true);
        EXPECT_TRUE(back.ok) << path << ": " << back.error;
    }
}

// Failures found by the run: each ends with its code and says why on stderr.
TEST(ExportCommand, FailuresEndWithTheirCodeAndSayWhy) {
    const struct {
        const char* name;
        const char* hostArgs;
        std::vector<std::string> args; // after --export --period yesterday
        int code;
        const char* stderrHas;
        const char* summary; // the last line of stdout, "" for none
    } cases[] = {
        // The second vehicle's trip count fails: the report is printed, the run ends.
        {"host read",
         "--fail get_TripsNum=0x80004005@2",
         {"--all"},
         1,
         "GetDefaultInterface()->get_TripsNum((long*)&Value)",
         "Выгрузка остановлена ошибкой программы Трассант: ТС 2 из 12, записано файлов: 1, "
         "ошибок: 1"},
        // The output folder cannot be made: a file stands where it would go.
        {"folder",
         "",
         {"--device", "42", "--out", "@file"},
         1,
         "Не удалось создать папку для файлов:",
         "Выгрузка завершена с ошибками: ТС 0 из 1, записано файлов: 0, ошибок: 1"},
        {"unknown group",
         "",
         {"--group", "Такси"},
         2,
         "trassant-export: нет группы «Такси»; группы программы Трассант: «Пассажирские "
         "перевозки», «Грузовые перевозки», «Коммунальная служба», «Резерв»\n",
         ""},
        {"unknown device",
         "",
         {"--group", "Резерв", "--device", "99"},
         2,
         "trassant-export: нет ТС с номером устройства 99; ТС и их номера устройств: "
         "trassant-export --list\n",
         ""},
        // A group without vehicles (its name in another case) is a run with
        // nothing to write: one line, and 0.
        {"empty group",
         "",
         {"--group", "резерв"},
         0,
         "",
         "Выгружать нечего: в группе «Резерв» нет ни одного ТС."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        OwnBus bus(dir, c.hostArgs);
        ASSERT_TRUE(bus.Ready());
        std::vector<std::string> args{"--export", "--period", "yesterday"};
        for (const std::string& a : c.args) {
            if (a != "@file") {
                args.push_back(a);
                continue;
            }
            ASSERT_EQ(std::system(("echo text > " + dir.File("a-file")).c_str()), 0);
            args.push_back(dir.File("a-file"));
        }
        if (std::find(args.begin(), args.end(), "--out") == args.end())
            args.insert(args.end(), {"--out", dir.File("out")});
        const Command run = StartCommand(dir, bus, args, "run");
        ASSERT_NE(run.pid, 0);
        EXPECT_EQ(ExitStatus(run.pid), c.code);
        const std::string err = ReadFile(run.errFile);
        EXPECT_NE(err.find(c.stderrHas), std::string::npos) << err;
        if (c.code == 0) {
            EXPECT_EQ(err, "");
        }
        EXPECT_EQ(err.find("Press [Y]es"), std::string::npos) << err;
        const std::vector<std::string> out = Lines(ReadFile(run.outFile));
        if (*c.summary) {
            ASSERT_FALSE(out.empty());
            EXPECT_EQ(out.back(), c.summary);
        } else {
            EXPECT_TRUE(out.empty()) << ReadFile(run.outFile);
        }
    }
}

// --list: every group of the store in the window's order, each vehicle as the
// window lists it after its device number; --list --group for one group, its
// name in any case; an empty group says so.
TEST(ExportCommand, ListShowsEveryVehicleWithItsDevice) {
    TempDir dir;
    hostapp::test::MakeSmallStore(dir.File("small.sqlite"), {});
    OwnBus bus(dir, "--db " + dir.File("small.sqlite"));
    ASSERT_TRUE(bus.Ready());
    const struct {
        std::vector<std::string> args;
        int code;
        std::string out, err;
    } cases[] = {
        {{"--list"},
         0,
         "Автобусы\n"
         "    42  00042\n"
         "  1234  ПАЗ-3205 - А123ВС77\n"
         "Пустая\n"
         "  (нет ТС)\n"
         "Грузовые\n"
         "   777  КамАЗ <\"Мега\"> & Co\n",
         ""},
        {{"--list", "--group", "ГРУЗОВЫЕ"}, 0, "Грузовые\n   777  КамАЗ <\"Мега\"> & Co\n", ""},
        {{"--list", "--group", "Такси"},
         2,
         "",
         "trassant-export: нет группы «Такси»; группы программы Трассант: «Автобусы», «Пустая», "
         "«Грузовые»\n"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const Command run = StartCommand(dir, bus, c.args, "list" + std::to_string(++n));
        ASSERT_NE(run.pid, 0);
        EXPECT_EQ(ExitStatus(run.pid), c.code);
        EXPECT_EQ(ReadFile(run.outFile), c.out);
        EXPECT_EQ(ReadFile(run.errFile), c.err);
    }
}

// Ctrl+C in a terminal where the README's `dbus-run-session -- trassant-export
// ...` runs: SIGINT to that whole process group, bus daemon included, at
// several moments of a long run. Whatever the moment, the summary says the
// user stopped the run, counts exactly the files on disk (each listed, whole)
// and no error; the host, whose bus went with the Ctrl+C, ends and leaves no
// temporary behind.
TEST(ExportCommand, CtrlCInTheBusSessionsGroupGivesASummaryTrueToTheDisk) {
    const struct {
        const char* name;
        const char* hostArgs;
        const char* waitFor; // in the output, before the Ctrl+C
        int count;           // that many times
    } moments[] = {
        {"after the first file", "", ".plt\n", 1},
        {"in the middle of a vehicle's files", "", ".plt\n", 30},
        {"while the host computes", "--compute-ms 1500", "ТС 2 из 12", 1},
        {"a few vehicles on", "", ".plt\n", 90},
    };
    for (const auto& m : moments) {
        SCOPED_TRACE(m.name);
        TempDir dir;
        const Command c = StartInBusSession(
            dir, {"--export", "--all", "--period", "last-month", "--trips", "--out", dir.File("out")},
            m.hostArgs, "run");
        ASSERT_NE(c.pid, 0);
        const auto seen = [&] {
            const std::string out = ReadFile(c.outFile);
            int found = 0;
            for (std::size_t at = 0; (at = out.find(m.waitFor, at)) != std::string::npos; ++at)
                ++found;
            return found >= m.count;
        };
        bool ready = false;
        for (int i = 0; i < 180 * 50 && !(ready = seen()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(ready) << ReadFile(c.outFile) << ReadFile(c.errFile);
        ::kill(-c.pid, SIGINT);
        ExitStatus(c.pid); // dbus-run-session's own, ended by the same Ctrl+C
        // The command itself is in the group too; its output is whole once the
        // summary is there.
        std::vector<std::string> out;
        for (int i = 0; i < 30 * 50; ++i) {
            out = Lines(ReadFile(c.outFile));
            if (!out.empty() && out.back().rfind("Выгрузка ", 0) == 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_FALSE(out.empty());
        const std::string& summary = out.back();
        EXPECT_EQ(summary.rfind("Выгрузка прервана пользователем: ТС ", 0), 0u) << summary;
        EXPECT_NE(summary.find(", ошибок: 0"), std::string::npos) << summary;
        EXPECT_EQ(ReadFile(c.errFile).find("Не удалось записать"), std::string::npos)
            << ReadFile(c.errFile);
        EXPECT_EQ(ReadFile(c.errFile).find("Ошибка связи"), std::string::npos)
            << ReadFile(c.errFile);

        // The host ends (its lock on the demo store is let go).
        hostapp::DemoStoreLock lock;
        ASSERT_TRUE(lock.Open(dir.File("data/trassant-host/fleet.sqlite")));
        bool hostGone = false;
        for (int i = 0; i < 15 * 20 && !(hostGone = lock.TryExclusive()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(hostGone) << "the host did not end with its bus";

        std::vector<std::string> listed, present;
        for (const std::string& line : out)
            if (line.size() > 4 && line.substr(line.size() - 4) == ".plt") listed.push_back(line);
        for (const std::string& name : Names(dir.File("out/plt")))
            present.push_back(dir.File("out/plt/" + name));
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(present, listed) << "a file on disk the summary does not count, or a temporary";
        const std::string written = ", записано файлов: " + std::to_string(present.size());
        EXPECT_NE(summary.find(written), std::string::npos) << summary;
        if (!present.empty()) {
            const auto back = hostapp::test::ReadWithGpsbabel(present.back(), true);
            EXPECT_TRUE(back.ok) << present.back() << ": " << back.error;
        }
    }
}

} // namespace
