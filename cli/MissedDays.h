// `--period missed-days`: the command's side of the nightly catch-up. Before
// the host is reached it takes the record of completed days under its lock
// and plans the days; each day completed goes into the record at once; at the
// end the run goes into the run log, and a run that failed or left days
// undone is noticed to the user.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/ExportArgs.h"
#include "nightly/NightlyLog.h"
#include "nightly/NightlyState.h"

// The exit code of a run that found the same catch-up (the same record)
// already under way in another process, and did nothing.
inline constexpr int kExitAlreadyRunning = 3;

// The record's key for the arguments: the output folder, the vehicles as
// chosen (--all, or the groups folded to one case and the devices, each set
// sorted, so that the same choice typed another way is the same export), the
// format and the trips.
TDaysRecordKey MissedDaysKey(const TExportArgs& args, const std::string& outputRoot);

class TMissedDays {
public:
    // stateFolder: where the record goes (NightlyStateFolder()); logPath:
    // the log (--log, else DefaultNightlyLogPath()).
    TMissedDays(const TExportArgs& args, std::string outputRoot, std::string stateFolder,
                std::string logPath);
    ~TMissedDays();

    // Takes the lock and reads the record; says on the error stream what
    // keeps the run from going on, or what it found wrong and went on past
    // (a damaged record, set aside). -1 to go on; else the exit code.
    int Begin();

    // The days to export, oldest first, and those beyond --max-days.
    const std::vector<TDateTime>& Days() const { return plan_.Days; }
    const std::vector<TDateTime>& Skipped() const { return plan_.Skipped; }

    // A day all of whose files were written: into the record, written whole
    // at once. Empty, or why the record could not be written (the day then
    // stays undone).
    std::string DayDone(TDateTime day);

    // The counts over the run, for the log.
    void Counts(std::int32_t vehicles, std::int32_t chosen, std::int32_t written,
                std::int32_t errors);
    // The first error the run said (the module's words), for the log.
    void FirstError(const std::string& text);

    // The lines that come before the summary line: the days left undone and
    // the days skipped, when there are any.
    std::string DaysLines() const;
    // "дни 11.12.2026-13.12.2026", for the summary line.
    std::string ExportedText() const;

    // Appends the run to the log (an error to the error stream, the code
    // unchanged) and notices the user when the run needs it. The lock goes.
    void Finish(int exitCode);

    const TNightlyRun& Run() const { return run_; }

private:
    const TExportArgs& args_;
    TDaysRecordKey key_;
    std::string stateFolder_, recordPath_, logPath_;
    std::unique_ptr<TFileLock> lock_;
    TDaysDone done_;
    TCatchUpPlan plan_;
    TNightlyRun run_;
};
