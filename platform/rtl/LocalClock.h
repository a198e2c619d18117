// The system's local wall clock, read by each platform's own means: Now()
// and Date() give what the user's clock shows, in the user's time zone.
#pragma once

struct LocalClockReading {
    int year, month, day, hour, minute, second, msec;
};

LocalClockReading ReadLocalClock();
