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
#include "platform/win/windows/ProgramBeside.h"

namespace {

// trassant-export.exe in this program's folder, started without waiting.
int StartWindow() {
    if (RunProgramBeside(L".exe", L"", false) == 0) return 0;
    WriteConsoleText(2, "trassant-export: не удалось запустить окно программы (код " +
                            std::to_string(GetLastError()) +
                            "); выгрузка треков без окна: trassant-export --export --help\n");
    return kExitFailed;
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
