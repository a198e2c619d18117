// trassant-host's options. The bus starts the host from its service file with
// no arguments, so tests hand theirs through the environment as well:
// TRASSANT_HOST_ARGS holds options in the same form (blank separated, quotes
// for a value with blanks), read before the command line's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostapp/CallJournal.h"
#include "hostapp/DemoFleet.h"

namespace hostapp {

inline constexpr const char* kHostArgsVariable = "TRASSANT_HOST_ARGS";

inline constexpr int kDefaultIdleExitSeconds = 600;

struct HostOptions {
    std::string dbPath;
    // Leave the bus after this long without a call and with nothing under
    // way; 0: never.
    int idleExitSeconds = kDefaultIdleExitSeconds;
    // The day the demo fleet is made for, "dd.mm.yyyy" (tests); empty: today.
    std::string today;
    int computeMs = 0;
    JournalSettings journal;
    bool help = false;
};

// Splits a TRASSANT_HOST_ARGS text: blanks separate, '...' and "..." quote.
bool SplitArgsText(const std::string& text, std::vector<std::string>& out, std::string& error);
// false with a message in error for an unknown option or a bad value.
bool ParseHostOptions(const std::vector<std::string>& args, HostOptions& out, std::string& error);
// "dd.mm.yyyy", a real date; into *out when given.
bool ParseDayText(const std::string& text, CivilDay* out);
// "0x80004005", "-2147467259" or "2147500037"
bool ParseHResult(const std::string& text, HRESULT& out);

extern const char* const kHostUsage;

} // namespace hostapp
