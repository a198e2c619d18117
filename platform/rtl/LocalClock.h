// The system's local wall clock and the user's regional time separator, read
// by each platform's own means: Now() and Date() give what the user's clock
// shows, in the user's time zone, and FormatDateTime's ':' is the separator
// of the user's regional settings.
#pragma once

struct LocalClockReading {
    int year, month, day, hour, minute, second, msec;
};

LocalClockReading ReadLocalClock();

char16_t ReadTimeSeparator();
