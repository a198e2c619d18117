// The fill's item texts and sort, as tables.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "selection/CarsWalk.h"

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

} // namespace
