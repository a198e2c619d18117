// The run log of the nightly export: one record per `--export --period
// missed-days` run, appended to a plain UTF-8 text file of the user's (CR LF
// on Windows, so Notepad shows it), which a dispatcher can open and which the
// window reads at its start to show a failed night once.
//
// Every change of the file (an appended record, a record marked as shown) is
// made under the log's own lock and written whole: a temporary beside it,
// flushed, then put in its place; so a crash leaves the old log or the new
// one, never half of one. The log keeps the last kNightlyLogRecords records.
//
// Used by the export command (appends) and by the window (reads the failed
// runs not yet shown, marks one shown). Needs only platform/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/DateTime.h"

// How many records the log keeps: the oldest go when a new one would pass it.
inline constexpr std::size_t kNightlyLogRecords = 1000;

// One run as the log holds it.
struct TNightlyRun {
    // The record's own name in the log (its start time and the process), by
    // which the window marks it shown.
    std::string Id;
    TDateTime Started, Ended; // local time
    // What was exported: the output folder (the one plt/ or kml/ goes in),
    // the vehicles as the command line chose them, the format and trips.
    std::string Folder, Selection, Format;
    bool Trips = false;
    // Days (0:00 each), oldest first. Exported: every chosen vehicle's files
    // of the day written. Undone: tried or due and not completed (a failure,
    // a stop, the host out of reach); the next run tries them again.
    // Skipped: older than --max-days, not exported and not to be.
    std::vector<TDateTime> DaysExported, DaysUndone, DaysSkipped;
    std::int32_t Vehicles = 0, VehiclesChosen = 0; // reached / chosen, over the run
    std::int32_t FilesWritten = 0, Errors = 0;
    int ExitCode = 0;
    // The first error the run met, as the command said it (Russian); empty
    // when there was none.
    std::string FirstError;
    // When the window showed this run's box; 0 while not shown.
    TDateTime Shown = 0.0;

    // Whether the user must hear of this run: it failed or left days undone
    // or skipped. A good night needs no word.
    bool NeedsNotice() const;
};

// A name for a run starting at `started` that no other run's record has:
// "yyyymmdd-hhnnss-<process>".
std::string NewNightlyRunId(TDateTime started);

// The days as one text: "11.12.2026-13.12.2026" for days in a row, runs
// joined by ", " ("11.12.2026, 13.12.2026-14.12.2026"); empty for none.
std::string DaysText(const std::vector<TDateTime>& days);

// The log's place when --log does not name one: nightly-log.txt in the
// user's state folder (NightlyStateFolder, nightly/NightlyState.h).
std::string DefaultNightlyLogPath();

// Appends `run` to the log at `path` (making its folder), dropping the
// oldest records beyond kNightlyLogRecords. Empty on success; else why the
// log could not be written, in Russian (the log is then as it was).
std::string AppendNightlyRun(const std::string& path, const TNightlyRun& run);

// What the window shows at its start: the runs of the log that need a notice
// and have not been shown yet, oldest first, and the log's path for the box.
// A log that does not exist has none; one that cannot be read gives none and
// the reason in Error. Records the reader cannot make out are passed over.
struct TUnshownNightlyRuns {
    std::vector<TNightlyRun> Runs;
    std::string LogPath;
    std::string Error;
};
TUnshownNightlyRuns UnshownFailedNightlyRuns(const std::string& path);

// Records in the log that the run `id` was shown at `when`, so that it is not
// shown again. Empty on success; else why not, in Russian.
std::string MarkNightlyRunShown(const std::string& path, const std::string& id, TDateTime when);
