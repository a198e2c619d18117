// trassant-export: the platform's start-up (the application object, then OLE on
// the main thread, so the main thread is a single-threaded apartment for the
// whole run), then the program's.
#include "app/Startup.h"
#include "platform/com/Apartment.h"
#include "platform/vcl/Forms.h"

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    CoInitialize(nullptr);
    const int code = Startup();
    // The forms and whatever they hold are gone before the apartment is left;
    // the application object itself goes at the end of main.
    application.DestroyComponents();
    CoUninitialize();
    return code;
}
