// Days as the record, the log and the messages write them: "dd.mm.yyyy".
#pragma once

#include <optional>
#include <string>

#include "platform/rtl/DateTime.h"

std::string DayText(TDateTime day);
// "dd.mm.yyyy" (two digits, two, four) back to the day; nothing for any other text.
std::optional<TDateTime> ParseDayText(const std::string& text);
