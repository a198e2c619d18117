// A notice of the system's own to the user at the screen, from a program that
// may have no window (the nightly export run by the scheduler): on Windows a
// balloon of the notification area with the program's icon (shown as a toast
// on Windows 10 and 11), on Linux a desktop notification through
// org.freedesktop.Notifications on the session bus. Texts are UTF-8.
#pragma once

#include <string>

struct TSystemNotice {
    std::string Title; // a few words; the balloon keeps 63 characters of it
    std::string Text;  // a sentence or two; the balloon keeps 255 characters
};

// Shows the notice and answers whether the system took it. Nobody logged on,
// no session bus, no notification service or no notification area answer
// false and nothing else: a program that has something to tell never fails
// for want of a place to tell it. Never throws. It waits for the system a
// bounded while (on Windows the balloon lives as long as its icon, so the
// call returns once the balloon was seen, or at the latest after 30 seconds).
bool ShowSystemNotice(const TSystemNotice& notice);
