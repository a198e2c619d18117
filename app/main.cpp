// trassant-export: the platform's start-up (the application object, then OLE on
// the main thread, so the main thread is a single-threaded apartment for the
// whole run), then the program's. With --export the program is a command
// instead: it is chosen before any application object exists, so that the
// command never asks for a display.
#include "app/Startup.h"
#include "cli/ExportArgs.h"
#include "cli/ExportCommand.h"
#include "platform/com/Apartment.h"
#include "platform/vcl/Forms.h"

int main(int argc, char** argv) {
    if (IsExportCommandLine(argc, argv)) return RunExportCommand(argc, argv);

    TApplication application(argc, argv);
    CoInitialize(nullptr);
    const int code = Startup();
    // The forms and whatever they hold are gone before the apartment is left;
    // the application object itself goes at the end of main.
    application.DestroyComponents();
    CoUninitialize();
    return code;
}
