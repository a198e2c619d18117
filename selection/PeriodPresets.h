// The period presets of the period box: the dates each item of the preset list
// puts into the date pickers, as pure functions of "today".
#pragma once

#include "platform/rtl/DateTime.h"

// The items of the preset list, by index.
enum TPeriodPreset : int {
    ppCustom = 0,    // "Произвольный"
    ppToday = 1,     // "С начала суток"
    ppThisWeek = 2,  // "С начала недели"
    ppThisMonth = 3, // "С начала месяца"
    ppYesterday = 4, // "За предыдущие сутки"
    ppLastWeek = 5,  // "За предыдущюю неделю"
    ppLastMonth = 6, // "За предыдущий месяц"
};

struct TPeriodDates {
    TDateTime Begin, End; // both at 0:00; the end is the first day not included
};

// The begin and end dates of a preset for today's date `today` (its time of day
// is ignored). An index outside the list gives today to today, as "Произвольный".
TPeriodDates PresetPeriod(int index, TDateTime today);
