// The export command's arguments: what `trassant-export --export ...` asks
// for, read from its command line as a pure function of the arguments and of
// today's date, so that every option and every refusal can be checked alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/DateTime.h"

struct TExportArgs {
    bool Help = false;
    // --list: the host's groups and vehicles with their device numbers (of
    // the named groups only, when there are any), instead of an export.
    bool List = false;
    // Vehicles: every one, or the union of the named groups and devices.
    bool All = false;
    std::vector<std::string> Groups; // as given (UTF-8); matched in any case
    std::vector<std::int32_t> Devices;
    // The period as the window's pickers would hold it: dates and times of day.
    TDateTime DateBegin, TimeBegin, DateEnd, TimeEnd;
    bool Kml = false;
    bool Trips = false;
    std::string Out; // empty: the program's folder
    // --period missed-days: each day not yet exported, from the record of
    // completed days up to yesterday, as a period of its own (the period
    // fields above then hold yesterday, the first run's day).
    bool MissedDays = false;
    int MaxDays = 31;    // --max-days: how far back a catch-up reaches
    std::string Log;     // --log: the run log; empty: the user's own
    // The day taken as today (--today, else the machine's date), 0:00.
    TDateTime Today;
};

struct TExportArgsResult {
    TExportArgs Args;
    // Empty when the arguments are good; else what is wrong with them, in Russian.
    std::string Error;
};

// The exit code of a command whose arguments were refused.
inline constexpr int kExitBadArguments = 2;

// The most days --max-days takes: ten years, a bound against a typing slip.
inline constexpr int kMaxDaysLimit = 3660;

// `args` are the command line's words after the program's name (the word
// --export among them); `today` is the machine's local date, which the
// presets count from unless --today names another day (at most one day after it).
TExportArgsResult ParseExportArgs(const std::vector<std::string>& args, TDateTime today);

// Whether the command line asks for the command rather than the window: it has
// --export or --list, or asks for the usage text.
bool IsExportCommandLine(int argc, char** argv);

// Whether `word` (without an attached "=value") is one of the command's options.
bool IsExportOption(const std::string& word);

// For a command line that is not the command's: what is wrong with it, in
// Russian, naming its first word and where the command's help is; empty when
// it has no arguments at all, which is the only way the window is started.
std::string WindowArgsRefusal(int argc, char** argv);

// The one-line reminder printed under a refusal, and the full usage text (the
// system's own: its folders in the examples, its ways to stop a run).
extern const char* const kExportUsageLine;
std::string ExportUsage();

// The parts of the usage text that differ between systems (cli/<system>/).
extern const char* const kUsageFolderExample; // a folder for --out, as the system writes it
extern const char* const kUsageStopping;      // how a run is stopped, and its exit codes
extern const char* const kUsageLogPlace;      // the user's run log
extern const char* const kUsageLogExample;    // a file for --log
