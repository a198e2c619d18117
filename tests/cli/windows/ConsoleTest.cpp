// trassant-export as a console user on Windows meets it: "trassant-export" typed
// in cmd finds the console program trassant-export.com before the window's
// .exe (PATHEXT), cmd waits for it and takes its exit code; its lines reach a
// console as the console's own wide characters, readable whatever the code
// page, and a pipe as UTF-8; "trassant-host /RegServer" and "/UnregServer"
// find trassant-host.com the same way, which cmd waits for, and say in one line
// what they did.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "platform/win/Files.h"
#include "tests/support/TempFolder.h"

namespace {

std::string Folder() {
    return ExtractFileDir(GetModuleFileName());
}

std::wstring Wide(const std::string& utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                      nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
}

struct CmdRun {
    DWORD code = 0xFFFFFFFF; // STILL_ACTIVE when it did not end in time
    std::string out;         // the standard output and error, as the bytes came
};

// `cmd /c LINE` in the program's folder, its output and errors into a pipe,
// waited for (two minutes at most).
CmdRun InCmd(const std::string& line) {
    CmdRun r;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return r;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = writeEnd;
    start.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    std::wstring command = L"cmd.exe /c " + Wide(line);
    const std::wstring folder = Wide(Folder());
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, folder.c_str(), &start, &process);
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        return r;
    }
    char buffer[4096];
    DWORD n = 0;
    while (::ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n > 0)
        r.out.append(buffer, n);
    CloseHandle(readEnd);
    WaitForSingleObject(process.hProcess, 120000);
    GetExitCodeProcess(process.hProcess, &r.code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return r;
}

// The subsystem a program file declares (2: window, 3: console), 0 when unreadable.
int Subsystem(const std::string& program) {
    const HANDLE file = CreateFileW(Wide(program).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    unsigned char head[4096];
    DWORD n = 0;
    const BOOL read = ::ReadFile(file, head, sizeof head, &n, nullptr);
    CloseHandle(file);
    if (!read || n < sizeof(IMAGE_DOS_HEADER)) return 0;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(head);
    if (dos->e_lfanew <= 0 || static_cast<DWORD>(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS64) > n)
        return 0;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(head + dos->e_lfanew);
    return nt->OptionalHeader.Subsystem;
}

TEST(ConsoleProgram, TheComBesideTheExeIsTheConsolesAndTheExeStaysTheWindows) {
    for (const char* program : {"trassant-export", "trassant-host"}) {
        SCOPED_TRACE(program);
        EXPECT_EQ(Subsystem(Folder() + "\\" + program + ".com"), IMAGE_SUBSYSTEM_WINDOWS_CUI);
        EXPECT_EQ(Subsystem(Folder() + "\\" + program + ".exe"), IMAGE_SUBSYSTEM_WINDOWS_GUI);
    }
}

// Typed as a user types it: cmd finds the .com, waits for it and ends with its
// code; a pipe gets the text as UTF-8, with the system's own help.
TEST(ConsoleProgram, CmdWaitsForTheCommandAndGetsItsExitCode) {
    const struct {
        const char* line;
        DWORD code;
        const char* has;
    } cases[] = {
        {"trassant-export --export --help", 0, "--out C:\\Треки\r\n"},
        {"trassant-export --export --all --period tomorrow", 2,
         "trassant-export: неизвестный период «tomorrow»"},
        {"trassant-export --expotr", 2, "неизвестный параметр «--expotr»"},
        // The code is the command's, as %ERRORLEVEL% shows it to the next line.
        {"trassant-export --export --all & call echo errorlevel=%^ERRORLEVEL%", 2,
         "errorlevel=2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const CmdRun r = InCmd(c.line);
        if (std::string(c.line).find('&') == std::string::npos) {
            EXPECT_EQ(r.code, c.code) << r.out;
        }
        EXPECT_NE(r.out.find(c.has), std::string::npos) << r.out;
    }
    const std::string help = InCmd("trassant-export --export --help").out;
    EXPECT_EQ(help.find("SIGTERM"), std::string::npos);
    EXPECT_EQ(help.find("/srv"), std::string::npos);
    EXPECT_NE(help.find("Ctrl+Break"), std::string::npos);
}

// The console's own buffer, read back as the user sees it: the Russian lines
// are there as letters, whatever the console's code page (866 here, as a
// Russian Windows has it), with no escape sequence among them.
TEST(ConsoleProgram, ARussianLineReadsBackFromTheConsoleBuffer) {
    FreeConsole();
    ASSERT_TRUE(AllocConsole());
    SetConsoleOutputCP(866);
    const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      0, nullptr);
    ASSERT_NE(screen, INVALID_HANDLE_VALUE);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION process{};
    std::wstring command = L"cmd.exe /c trassant-export --export --all --period tomorrow";
    const std::wstring folder = Wide(Folder());
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               folder.c_str(), &start, &process));
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 120000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(code, 2u);

    CONSOLE_SCREEN_BUFFER_INFO info{};
    ASSERT_TRUE(GetConsoleScreenBufferInfo(screen, &info));
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwCursorPosition.Y + 1);
    std::wstring text(cells, L' ');
    DWORD read = 0;
    ASSERT_TRUE(ReadConsoleOutputCharacterW(screen, text.data(), cells, COORD{0, 0}, &read));
    text.resize(read);
    CloseHandle(screen);
    FreeConsole();
    EXPECT_EQ(GetConsoleOutputCP(), 0u); // no console left to this process
    EXPECT_NE(text.find(L"неизвестный период «tomorrow»"), std::wstring::npos);
    EXPECT_NE(text.find(L"Использование: trassant-export --export"), std::wstring::npos);
    EXPECT_EQ(text.find(L"\x1b"), std::wstring::npos);
}

// The host's registration, typed as a user types it (the .com, waited for),
// says what it did in one line and ends with 0; a word it does not take is
// refused with its usage and 2.
TEST(ConsoleProgram, RegServerAndUnregServerSayWhatTheyDid) {
    const CmdRun wrong = InCmd("trassant-host /Bogus");
    EXPECT_EQ(wrong.code, 2u) << wrong.out;
    EXPECT_NE(wrong.out.find("неизвестный параметр: /Bogus"), std::string::npos) << wrong.out;

    const CmdRun reg = InCmd("trassant-host /RegServer");
    EXPECT_EQ(reg.code, 0u) << reg.out;
    EXPECT_NE(reg.out.find("зарегистрирован для текущего пользователя"), std::string::npos)
        << reg.out;
    EXPECT_NE(reg.out.find("fleet.sqlite"), std::string::npos) << reg.out;
    EXPECT_EQ(reg.out.find('\n'), reg.out.size() - 1) << "one line: " << reg.out;

    // With the host registered, the command reaches it: an unknown device is
    // refused with the pointer to --list, and the list names every device.
    const CmdRun device = InCmd("trassant-export --export --device 99999 --period yesterday");
    EXPECT_EQ(device.code, 2u) << device.out;
    EXPECT_NE(device.out.find("нет ТС с номером устройства 99999; ТС и их номера устройств: "
                              "trassant-export --list"),
              std::string::npos)
        << device.out;

    const CmdRun unreg = InCmd("trassant-host /UnregServer");
    EXPECT_EQ(unreg.code, 0u) << unreg.out;
    EXPECT_NE(unreg.out.find("для текущего пользователя снята"), std::string::npos) << unreg.out;
    // Registered again, as the other tests of the prefix find it.
    EXPECT_EQ(InCmd("trassant-host /RegServer").code, 0u);
}

} // namespace
