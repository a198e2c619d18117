#include "platform/rtl/LocalClock.h"

#include <windows.h>

// The system's own local time: the C runtime's localtime would read a TZ
// variable in its own format instead (and take a zone name it does not know
// for UTC), so the program's clock could disagree with the one in the corner
// of the screen.
LocalClockReading ReadLocalClock() {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}
