// The export command against the real trassant-host, each case on a bus of its
// own: the host hears from the command exactly what it hears from a window run
// with the same settings, the files are the same and readable, Ctrl+C stops the
// run without leaving a half file, and failures end with their codes. The
// command runs with no display in its environment.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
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
#include "platform/com/Apartment.h"
#include "platform/com/HResult.h"
#include "platform/rtl/DateTime.h"
#include "platform/vcl/Testing.h"
#include "selection/CarsFill.h"
#include "selection/PeriodPresets.h"
#include "tests/e2e/HostProcess.h"
#include "tests/hostapp/HostTestSupport.h"

extern char** environ;

namespace {

using e2e::BuildDir;
using hostapp::test::ReadFile;
using hostapp::test::TempDir;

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
Command StartCommand(const TempDir& dir, const OwnBus& bus, const std::vector<std::string>& args,
                     const std::string& name) {
    Command c;
    c.outFile = dir.File(name + ".out");
    c.errFile = dir.File(name + ".err");
    const std::string exe = BuildDir() + "/bin/trassant-export";
    std::vector<const char*> argv{exe.c_str()};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    const std::string busEnv = "DBUS_SESSION_BUS_ADDRESS=" + bus.Address();
    const std::string path =
        std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "");
    const char* tmp = std::getenv("TMPDIR");
    const std::string tmpEnv = std::string("TMPDIR=") + (tmp ? tmp : "/tmp");
    // No DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM: the command must not need them.
    const char* env[] = {busEnv.c_str(), path.c_str(), tmpEnv.c_str(), "LANG=C.UTF-8", nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, c.outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&files, 2, c.errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (::posix_spawn(&c.pid, exe.c_str(), &files, nullptr, const_cast<char**>(argv.data()),
                      const_cast<char**>(env)) != 0)
        c.pid = 0;
    posix_spawn_file_actions_destroy(&files);
    return c;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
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
// 130; the files listed are whole and nothing else is left in the folder.
TEST(ExportCommand, CtrlCStopsTheRunWith130AndLeavesNoHalfFile) {
    TempDir dir;
    OwnBus bus(dir, "--compute-ms 2000");
    ASSERT_TRUE(bus.Ready());
    const Command c = StartCommand(
        dir, bus, {"--export", "--all", "--period", "yesterday", "--out", dir.File("out")}, "run");
    ASSERT_NE(c.pid, 0);
    bool fileListed = false;
    for (int i = 0; i < 120 * 20 && !fileListed; ++i) {
        fileListed = ReadFile(c.outFile).find(".plt\n") != std::string::npos;
        if (!fileListed) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(fileListed) << ReadFile(c.outFile) << ReadFile(c.errFile);
    ::kill(c.pid, SIGINT);
    EXPECT_EQ(ExitStatus(c.pid), 130) << ReadFile(c.errFile);

    const std::vector<std::string> out = Lines(ReadFile(c.outFile));
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back().rfind("Выгрузка прервана: ТС ", 0), 0u) << out.back();
    EXPECT_NE(out.back().find(" из 12, "), std::string::npos) << out.back();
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
         "trassant-export: нет ТС с номером устройства 99\n",
         ""},
        {"empty group",
         "",
         {"--group", "Резерв"},
         2,
         "trassant-export: Не выбрано ни одного ТС\n",
         ""},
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

} // namespace
