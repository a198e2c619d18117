#include "app/Startup.h"

#include "app/Main.h"
#include "app/NightlyBox.h"

namespace {

void StartupSteps() {
    Application->Initialize();
    LoadProgramIcon(Application->Icon());
    Application->SetMainFormOnTaskBar(true);
    Application->CreateForm(FormReport);
    // A failed night's box, from the loop once the window is shown.
    QueueNightlyFailures();
    Application->Run();
}

} // namespace

int RunStartupSteps(const std::function<void()>& steps) {
    try {
        steps();
    } catch (const Exception& exception) {
        Application->ShowException(&exception);
    } catch (...) {
        // Anything that is not the platform's exception is shown as one, with no text.
        const Exception exception{UnicodeString()};
        Application->ShowException(&exception);
    }
    return 0;
}

int Startup() {
    return RunStartupSteps(StartupSteps);
}
