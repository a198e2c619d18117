#include "selection/PeriodPresets.h"

TPeriodDates PresetPeriod(int index, TDateTime today) {
    const TDateTime T = DateOf(today);
    const int W = DayOfTheWeek(T); // Monday 1 ... Sunday 7
    const int M = DayOf(T);
    switch (index) {
    case ppToday:
        return {T, IncDay(T, 1)};
    case ppThisWeek:
        return {IncDay(T, 1 - W), IncDay(T, 1)};
    case ppThisMonth:
        return {IncDay(T, 1 - M), IncDay(T, 1)};
    case ppYesterday:
        return {IncDay(T, -1), T};
    case ppLastWeek:
        return {IncDay(T, -W - 6), IncDay(T, 1 - W)};
    case ppLastMonth: {
        // Counted back in days: L, the last day of the previous month, is its length.
        const int L = DayOf(IncDay(T, -M));
        return {IncDay(T, 1 - M - L), IncDay(T, 1 - M)};
    }
    default:
        return {T, T};
    }
}
