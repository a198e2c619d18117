// The fill's item texts and sort, and the period presets' dates, as tables.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "selection/CarsWalk.h"
#include "selection/PeriodPresets.h"

namespace {

TEST(CarItemText, ModelNumberOrPaddedDevice) {
    struct Case {
        const char16_t* model;
        std::int32_t device;
        const char16_t* number;
        const char16_t* text;
    } cases[] = {
        {u"", 42, u"А123ВС", u"00042"}, // no model: the device, whatever the number
        {u"", 42, u"", u"00042"},
        {u"", 1234567, u"", u"1234567"},
        {u"", 0, u"", u"00000"},
        {u"ГАЗ-3302", 42, u"", u"ГАЗ-3302"},
        {u"ГАЗ-3302", 42, u"А123ВС", u"ГАЗ-3302 - А123ВС"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CarItemText(c.model, c.device, c.number), c.text)
            << ToUtf8(c.model) << " " << c.device << " " << ToUtf8(c.number);
}

TEST(SortCarEntries, ByCodeUnitsEqualTextsAsTheExchangesLeaveThem) {
    struct Case {
        std::vector<const char16_t*> in;
        std::vector<std::pair<const char16_t*, int>> out; // text, its place in `in`
    } cases[] = {
        // Digits before letters, Latin before Cyrillic, upper before lower case.
        {{u"газель", u"Газель", u"Volvo", u"00042"},
         {{u"00042", 3}, {u"Volvo", 2}, {u"Газель", 1}, {u"газель", 0}}},
        // A prefix is smaller than what it begins.
        {{u"ГАЗ - А1", u"ГАЗ"}, {{u"ГАЗ", 1}, {u"ГАЗ - А1", 0}}},
        // B, B, A: the second B's record ends on the first B item.
        {{u"B", u"B", u"A"}, {{u"A", 2}, {u"B", 1}, {u"B", 0}}},
        {{}, {}},
        {{u"Ё"}, {{u"Ё", 0}}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<UnicodeString, int>> entries;
        for (std::size_t i = 0; i < c.in.size(); ++i)
            entries.emplace_back(c.in[i], static_cast<int>(i));
        SortCarEntries(entries);
        ASSERT_EQ(entries.size(), c.out.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].first, c.out[i].first) << i;
            EXPECT_EQ(entries[i].second, c.out[i].second) << ToUtf8(c.out[i].first);
        }
    }
}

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
