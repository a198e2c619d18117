// trassant-export on Windows. A program of the window subsystem, so that the
// window (part of the next step, over the system's controls) opens without a
// console; with --export it is the export command, writing to the console it
// was started from. Until the window's platform is there, a start without
// --export says so instead of opening it.
#include "cli/ExportArgs.h"
#include "cli/ExportCommand.h"
#include "platform/win/MessageBox.h"

int main(int argc, char** argv) {
    if (IsExportCommandLine(argc, argv)) return RunExportCommand(argc, argv);
    MessageBoxA(nullptr,
                "В этой сборке для Windows окна программы ещё нет.\n"
                "Выгрузка треков из командной строки: trassant-export --export --help",
                "Трассант: Модуль выгрузки треков", MB_OK | MB_ICONINFORMATION);
    return 2;
}
