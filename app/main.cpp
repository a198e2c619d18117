// trassant-export: the platform's start-up (the application object, then OLE on
// the main thread, so the main thread is a single-threaded apartment for the
// whole run), then the program's. With --export the program is a command
// instead: it is chosen before any application object exists, so that the
// command never asks for a display. The window takes no arguments, and is not
// tried without a display: either way the program says why in one line
// instead of opening a window nobody asked for, or ending in the toolkit's abort.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/Main.h"
#include "app/Startup.h"
#include "cli/ExportArgs.h"
#include "cli/ExportCommand.h"
#include "host/TrassantActivation.h"
#include "platform/com/Apartment.h"
#include "platform/vcl/Forms.h"

namespace {

// The window's exit code when it cannot be shown (kExitFailed's value: the
// command's "something outside the program failed").
constexpr int kExitNoDisplay = kExitFailed;

const char* const kNoDisplay =
    "trassant-export: окну программы нужен дисплей, а открыть его не удалось; выгрузка треков "
    "без окна и дисплея: trassant-export --export (справка: trassant-export --export --help)\n";

} // namespace

int main(int argc, char** argv) {
    if (IsExportCommandLine(argc, argv)) return RunExportCommand(argc, argv);
    if (const std::string refusal = WindowArgsRefusal(argc, argv); !refusal.empty()) {
        std::fprintf(stderr, "trassant-export: %s\n", refusal.c_str());
        return kExitBadArguments;
    }
    if (!DisplayAvailable()) {
        std::fputs(kNoDisplay, stderr);
        return kExitNoDisplay;
    }

    // A host that is not running starts while the toolkit and the window are
    // made, rather than after, when the list asks for it.
    Trassant_tlb::StartTrassantAhead();
    TApplication application(argc, argv);
    CoInitialize(nullptr);
    const int code = Startup();
    if (RunLeftRunning()) {
        // A run the window gave up is held by a host that does not answer:
        // the program ends here, without the orderly teardown, which would
        // wait for that worker (the system may hold it in its call for
        // minutes). It touches the window no more and writes nothing.
        std::fflush(nullptr);
        std::_Exit(code);
    }
    // The forms and whatever they hold are gone before the apartment is left;
    // the application object itself goes at the end of main.
    application.DestroyComponents();
    CoUninitialize();
    return code;
}
