#include "platform/rtl/LocalClock.h"

#include <windows.h>

char16_t ReadTimeSeparator() {
    wchar_t separator[8] = {};
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_STIME, separator, 8) < 2) return u':';
    return static_cast<char16_t>(separator[0]);
}

// The system's own local time: the C runtime's localtime would read a TZ
// variable in its own format instead (and take a zone name it does not know
// for UTC), so the program's clock could disagree with the one in the corner
// of the screen.
LocalClockReading ReadLocalClock() {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}
