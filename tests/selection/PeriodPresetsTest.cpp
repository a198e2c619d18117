// The period presets' dates, as a table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "selection/PeriodPresets.h"

namespace {

TEST(PresetPeriod, EveryPresetOnTheWorkedDaysAndTheEdges) {
    struct Day {
        int y, m, d;
    };
    struct Case {
        Day today;
        int index;
        Day begin, end;
    } cases[] = {
        // Wednesday 14.04.2010: every item.
        {{2010, 4, 14}, ppCustom, {2010, 4, 14}, {2010, 4, 14}},
        {{2010, 4, 14}, ppToday, {2010, 4, 14}, {2010, 4, 15}},
        {{2010, 4, 14}, ppThisWeek, {2010, 4, 12}, {2010, 4, 15}},
        {{2010, 4, 14}, ppThisMonth, {2010, 4, 1}, {2010, 4, 15}},
        {{2010, 4, 14}, ppYesterday, {2010, 4, 13}, {2010, 4, 14}},
        {{2010, 4, 14}, ppLastWeek, {2010, 4, 5}, {2010, 4, 12}},
        {{2010, 4, 14}, ppLastMonth, {2010, 3, 1}, {2010, 4, 1}},
        // Sunday: the week began six days back; Monday: it begins today.
        {{2010, 4, 18}, ppThisWeek, {2010, 4, 12}, {2010, 4, 19}},
        {{2010, 4, 12}, ppThisWeek, {2010, 4, 12}, {2010, 4, 13}},
        {{2010, 4, 18}, ppLastWeek, {2010, 4, 5}, {2010, 4, 12}},
        {{2010, 4, 12}, ppLastWeek, {2010, 4, 5}, {2010, 4, 12}},
        // The 1st of a month.
        {{2010, 4, 1}, ppThisMonth, {2010, 4, 1}, {2010, 4, 2}},
        // The previous month: February, in a leap year, across the year.
        {{2010, 3, 1}, ppLastMonth, {2010, 2, 1}, {2010, 3, 1}},
        {{2012, 3, 1}, ppLastMonth, {2012, 2, 1}, {2012, 3, 1}},
        {{2010, 1, 15}, ppLastMonth, {2009, 12, 1}, {2010, 1, 1}},
        {{2010, 1, 1}, ppYesterday, {2009, 12, 31}, {2010, 1, 1}},
        {{2009, 12, 31}, ppToday, {2009, 12, 31}, {2010, 1, 1}},
        {{2010, 1, 3}, ppLastWeek, {2009, 12, 21}, {2009, 12, 28}},
    };
    for (const Case& c : cases) {
        // The time of day of "now" plays no part.
        const TDateTime now = EncodeDateTime(c.today.y, c.today.m, c.today.d, 23, 59, 59, 999);
        const TPeriodDates p = PresetPeriod(c.index, now);
        const std::string where = std::to_string(c.today.d) + "." + std::to_string(c.today.m) +
                                  "." + std::to_string(c.today.y) + " #" + std::to_string(c.index);
        EXPECT_DOUBLE_EQ(p.Begin, EncodeDate(c.begin.y, c.begin.m, c.begin.d)) << where;
        EXPECT_DOUBLE_EQ(p.End, EncodeDate(c.end.y, c.end.m, c.end.d)) << where;
    }
}

} // namespace
