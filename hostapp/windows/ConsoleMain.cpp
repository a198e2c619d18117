// trassant-host.com: the stand-in host's registration from a console, beside
// trassant-host.exe. A console finds it first for "trassant-host" (.COM comes
// before .EXE in PATHEXT): it runs the .exe with the same words and waits for
// it, so cmd and PowerShell wait for /RegServer and /UnregServer, show the
// line the .exe writes to this console before the next prompt, and get its
// exit code. COM starts the .exe itself, never this.
#include <windows.h>

#include <string>

#include "platform/win/Console.h"
#include "platform/win/windows/ProgramBeside.h"

int main() {
    const int code = RunProgramBeside(L".exe", OwnArguments(), true);
    if (code == -1) {
        WriteConsoleText(2, "trassant-host: не удалось запустить trassant-host.exe (код " +
                                std::to_string(GetLastError()) + ")\n");
        return 1;
    }
    return code;
}
