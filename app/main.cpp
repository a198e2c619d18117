// trassant-export: the platform's start-up (the application object), then the program's.
#include "app/Startup.h"
#include "platform/vcl/Forms.h"

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    return Startup();
}
