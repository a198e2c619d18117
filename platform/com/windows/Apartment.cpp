#include "platform/com/Apartment.h"

bool CoIsInitialized() {
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    if (FAILED(CoGetApartmentType(&type, &qualifier))) return false;
    // A thread of a process whose other thread entered the multithreaded
    // apartment may call into it, but has not entered one itself.
    return qualifier != APTTYPEQUALIFIER_IMPLICIT_MTA;
}

int CoProcessPendingMessages() {
    int handled = 0;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Not ours to take: the thread's own loop ends on it.
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
        ++handled;
    }
    return handled;
}
