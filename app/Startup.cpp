#include "app/Startup.h"

#include "app/Main.h"

int Startup() {
    try {
        Application->Initialize();
        LoadProgramIcon(Application->Icon());
        Application->SetMainFormOnTaskBar(true);
        Application->CreateForm(FormReport);
        Application->Run();
    } catch (const Exception& exception) {
        Application->ShowException(&exception);
    } catch (...) {
        // Anything that is not the platform's exception is shown as one, with no text.
        const Exception exception{UnicodeString()};
        Application->ShowException(&exception);
    }
    return 0;
}
