// trassant-export.com: the module as a console program, beside
// trassant-export.exe. A console finds it first for "trassant-export" (.COM
// comes before .EXE in PATHEXT), so cmd and PowerShell wait for the command
// and get its exit code, while a double click, the Start menu and the
// scheduled task start the .exe, a window program that never flashes up a
// console. It runs the command itself; for the window (no arguments) it starts
// the .exe beside it and returns at once, as a window program started from a
// console does.
#include <string>

#include <windows.h>

#include "cli/ExportArgs.h"
#include "cli/ExportCommand.h"
#include "platform/win/Console.h"

namespace {

// trassant-export.exe in this program's folder, started without waiting.
int StartWindow() {
    std::wstring program(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
        if (n == 0) return kExitFailed;
        if (n < program.size()) {
            program.resize(n);
            break;
        }
        program.resize(program.size() * 2);
    }
    const std::size_t dot = program.find_last_of(L'.');
    const std::size_t slash = program.find_last_of(L"\\/");
    if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash))
        program.resize(dot);
    program += L".exe";
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
        WriteConsoleText(2, "trassant-export: не удалось запустить окно программы (код " +
                                std::to_string(GetLastError()) +
                                "); выгрузка треков без окна: trassant-export --export --help\n");
        return kExitFailed;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (IsExportCommandLine(argc, argv)) return RunExportCommand(argc, argv);
    if (const std::string refusal = WindowArgsRefusal(argc, argv); !refusal.empty()) {
        WriteConsoleText(2, "trassant-export: " + refusal + "\n");
        return kExitBadArguments;
    }
    return StartWindow();
}
