// The program as a process, where it cannot do what it was asked: a window
// without a display, words it does not know, a host that cannot be reached or
// started. Each ends with its documented code and says why in Russian, first in
// its own words; none aborts, opens a window, or waits.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/HostUnreachable.h"
#include "host/linux/TrassantTransport.h"
#include "tests/e2e/HostProcess.h"
#include "tests/hostapp/HostTestSupport.h"
#include "tests/support/Lines.h"
#include "tests/support/linux/ChildProcess.h"

namespace {

using hostapp::test::ReadFile;
using hostapp::test::TempDir;
using testsupport::Lines;

struct ProgramRun {
    int code = -1;
    std::string out, err;
};

// trassant-export with these arguments and exactly this environment (plus PATH
// and the locale), its streams in files of the folder.
ProgramRun RunProgram(const TempDir& dir, const std::vector<std::string>& args,
                      const std::vector<std::string>& environment) {
    testsupport::ChildStart start;
    start.argv = {e2e::BuildDir() + "/bin/trassant-export"};
    start.argv.insert(start.argv.end(), args.begin(), args.end());
    start.environment = environment;
    start.environment.push_back(std::string("PATH=") +
                                (std::getenv("PATH") ? std::getenv("PATH") : ""));
    start.environment.push_back("LANG=C.UTF-8");
    start.outFile = dir.File("out");
    start.errFile = dir.File("err");
    const pid_t pid = testsupport::StartChild(start);
    ProgramRun r;
    if (pid == 0) return r;
    // A window that opened, or a command that waits, is ended here and fails.
    r.code = e2e::ExitStatus(pid, 60);
    r.out = ReadFile(start.outFile);
    r.err = ReadFile(start.errFile);
    return r;
}

const char kNoDisplay[] =
    "trassant-export: окну программы нужен дисплей, а открыть его не удалось; выгрузка треков без "
    "окна и дисплея: trassant-export --export (справка: trassant-export --export --help)\n";

TEST(Program, WithoutADisplayTheWindowSaysSoInOneLineAndEndsWithOne) {
    TempDir dir;
    const struct {
        const char* name;
        std::vector<std::string> env;
    } cases[] = {
        {"no display named", {}},
        // An X display that is not there: the toolkit's own path to its abort.
        {"X display absent", {"DISPLAY=:4711", "QT_QPA_PLATFORM=xcb"}},
        {"no such platform", {"QT_QPA_PLATFORM=no-such-platform"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> env = c.env;
        env.push_back("HOME=" + dir.Path());
        const ProgramRun r = RunProgram(dir, {}, env);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, kNoDisplay);
        EXPECT_EQ(r.out, "");
    }
}

TEST(Program, AWordItDoesNotTakeIsRefusedByNameBeforeAnyWindow) {
    TempDir dir;
    const struct {
        std::vector<std::string> args;
        const char* refusal;
    } cases[] = {
        {{"--expotr"},
         "trassant-export: неизвестный параметр «--expotr»: окно программы параметров не "
         "принимает; справка о выгрузке без окна: trassant-export --export --help\n"},
        {{"--all", "--period", "yesterday"},
         "trassant-export: параметр «--all» задаётся только вместе с --export; справка о выгрузке "
         "без окна: trassant-export --export --help\n"},
    };
    // With a display a window could open on, and without one: the words are
    // refused first either way.
    for (const char* display : {"QT_QPA_PLATFORM=offscreen", "DISPLAY="})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(display) + " " + c.args.front());
            const ProgramRun r = RunProgram(dir, c.args, {display, "HOME=" + dir.Path()});
            EXPECT_EQ(r.code, 2);
            EXPECT_EQ(r.err, c.refusal);
            EXPECT_EQ(r.out, "");
        }
}

// The build's bus configuration with another service folder.
std::string BusConfig(const TempDir& dir, const std::string& services) {
    std::string config = ReadFile(e2e::BuildDir() + "/dbus/session.conf");
    const std::size_t begin = config.find("<servicedir>"), end = config.find("</servicedir>");
    if (begin == std::string::npos || end == std::string::npos) return {};
    config.replace(begin + 12, end - begin - 12, services);
    const std::string path = dir.File("session.conf");
    std::ofstream(path) << config;
    return path;
}

// The host's service file in `folder`, starting `program` (a path without
// quotes or backslashes, quoted for its blanks).
void WriteServiceFile(const std::string& folder, const std::string& program) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/" + Trassant_tlb::TrassantBusName() + ".service")
        << "[D-BUS Service]\nName=" << Trassant_tlb::TrassantBusName() << "\nExec=\"" << program
        << "\"\n";
}

// The program a service file starts, as the bus reads its Exec: the file's
// string escapes, then the command's quoting (as the install writes it for a
// path with a quote, a dollar and a backslash).
TEST(Program, TheHostNamedByAServiceFileIsReadAsTheBusReadsIt) {
    const struct {
        const char* file;
        const char* program;
    } cases[] = {
        {"[D-BUS Service]\nName=x\nExec=/opt/t/bin/trassant-host --journal j\n",
         "/opt/t/bin/trassant-host"},
        {"Exec=\"/home/o'd/Программы/bin/trassant-host\"", "/home/o'd/Программы/bin/trassant-host"},
        {R"(Exec="/h/o\\"d/\\$x\\\\y" --flag)", "/h/o\"d/$x\\y"},
        {"[D-BUS Service]\nName=x\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(ServiceFileProgram(c.file), c.program);
    }
}

TEST(Program, AHostThatCannotBeReachedOrStartedIsSaidToBeSoWithWhatToCheck) {
    const struct {
        const char* name;
        bool bus;
        const char* program; // the service file's, none when empty
        const char* why;
        const char* system;
        const char* check;
    } cases[] = {
        {"no session bus", false, "", "нет шины сеанса D-Bus", "Сервер RPC недоступен.",
         "DBUS_SESSION_BUS_ADDRESS"},
        {"no service file", true, "", "шина сеанса D-Bus не знает, как её запустить",
         "Класс не зарегистрирован", "@data/dbus-1/services/@name.service не найден"},
        {"host not there", true, "@data/нет/trassant-host",
         "шина сеанса D-Bus не смогла её запустить", "Ошибка при выполнении приложения-сервера.",
         "называет программу @data/нет/trassant-host, а её нет"},
        {"host that will not start", true, "/bin/false", "шина сеанса D-Bus не смогла её запустить",
         "Ошибка при выполнении приложения-сервера.", "называет программу /bin/false;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string data = dir.File("data home");
        auto fill = [&](std::string text) {
            for (const auto& [key, value] : {std::pair<std::string, std::string>{"@data", data},
                                             {"@name", Trassant_tlb::TrassantBusName()}})
                for (std::size_t at; (at = text.find(key)) != std::string::npos;)
                    text.replace(at, key.size(), value);
            return text;
        };
        // The bus reads the user's service folder, as a desktop session's does.
        const std::string services = data + "/dbus-1/services";
        std::filesystem::create_directories(services);
        if (*c.program) WriteServiceFile(services, fill(c.program));
        const std::string config = BusConfig(dir, services);
        ASSERT_NE(config, "");
        e2e::OwnBus bus(config);
        ASSERT_TRUE(bus.Running());
        std::vector<std::string> env{"XDG_DATA_HOME=" + data, "XDG_DATA_DIRS=" + dir.File("none"),
                                     "HOME=" + dir.Path(), "XDG_RUNTIME_DIR=" + dir.Path()};
        env.push_back(c.bus ? "DBUS_SESSION_BUS_ADDRESS=" + bus.Address()
                            : "DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir.File("no-bus"));

        const ProgramRun r = RunProgram(dir, {"--export", "--all", "--period", "yesterday"}, env);
        EXPECT_EQ(r.code, 1);
        const std::vector<std::string> lines = Lines(r.err);
        ASSERT_GE(lines.size(), 4u) << r.err;
        EXPECT_EQ(lines[0].rfind(
                      std::string("trassant-export: Программа Трассант недоступна: ") + c.why, 0),
                  0u)
            << r.err;
        EXPECT_EQ(lines[1].rfind("Сообщение системы (0x", 0), 0u) << r.err;
        EXPECT_NE(lines[1].find(std::string("): ") + c.system), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(".,"), std::string::npos) << r.err;
        EXPECT_EQ(lines[2], "Проверьте:");
        EXPECT_NE(r.err.find(fill(c.check)), std::string::npos) << r.err;
        EXPECT_EQ(lines.back(), "Список ТС не получен, выгрузка не начата.");
        EXPECT_EQ(r.out, "");
    }
}

} // namespace
