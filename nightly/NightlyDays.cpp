/*
 * Writes a day as "dd.mm.yyyy" and reads back only that exact form, giving nothing for any other
 * text.
 */
#include "nightly/NightlyDays.h"

#include "platform/rtl/Exception.h"

std::string DayText(TDateTime day) {
    return ToUtf8(FormatDateTime(u"dd.mm.yyyy", day));
}

std::optional<TDateTime> ParseDayText(const std::string& text) {
    if (text.size() != 10 || text[2] != '.' || text[5] != '.') return std::nullopt;
    int parts[3] = {0, 0, 0};
    // Day, month and year start at 0, 3 and 6; "07.03.2026" gives 7, 3 and 2026.
    const std::size_t starts[3] = {0, 3, 6}, lengths[3] = {2, 2, 4};
    for (int p = 0; p < 3; ++p)
        for (std::size_t i = starts[p]; i < starts[p] + lengths[p]; ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            parts[p] = parts[p] * 10 + (text[i] - '0');
        }
    // A day EncodeDate refuses with an Exception gives nothing, not an error.
    try {
        return EncodeDate(parts[2], parts[1], parts[0]);
    } catch (const Exception&) {
        return std::nullopt;
    }
}
