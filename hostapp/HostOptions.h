// trassant-host's options. The bus starts the host from its service file with
// no arguments, so tests hand theirs through the environment as well:
// TRASSANT_HOST_ARGS holds options in the same form (blank separated, quotes
// for a value with blanks), read before the command line's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostapp/CallJournal.h"

namespace hostapp {

inline constexpr const char* kHostArgsVariable = "TRASSANT_HOST_ARGS";

struct HostOptions {
    std::string dbPath;
    int computeMs = 0;
    JournalSettings journal;
    bool help = false;
};

// Splits a TRASSANT_HOST_ARGS text: blanks separate, '...' and "..." quote.
bool SplitArgsText(const std::string& text, std::vector<std::string>& out, std::string& error);
// false with a message in error for an unknown option or a bad value.
bool ParseHostOptions(const std::vector<std::string>& args, HostOptions& out, std::string& error);
// "0x80004005", "-2147467259" or "2147500037"
bool ParseHResult(const std::string& text, HRESULT& out);

extern const char* const kHostUsage;

} // namespace hostapp
