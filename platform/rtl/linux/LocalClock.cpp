/*
 * Reads the wall clock through the C library's local time conversion and takes the milliseconds
 * from the same instant.
 */
#include "platform/rtl/LocalClock.h"

#include <chrono>
#include <ctime>

// The system's texts keep to ':' here, whatever the locale.
char16_t ReadTimeSeparator() {
    return u':';
}

LocalClockReading ReadLocalClock() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    // The milliseconds are the remainder of the same reading's millisecond count since the epoch:
    // 1700000012345 ms gives 345.
    const int ms =
        static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
            local.tm_min,         local.tm_sec,     ms};
}
