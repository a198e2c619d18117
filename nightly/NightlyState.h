// The record of the days the nightly export completed, one file per user for
// each (output folder, selection, format, trips), in the user's state folder:
// what `--period missed-days` counts the missed days from. A day is in the
// record only when every chosen vehicle's files of it were written.
//
// The record is written whole or not at all, and a run holds the record's
// lock from reading it to its last write, so two runs of one export never
// meet on a day.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/rtl/DateTime.h"

// The folder of the user's records and of the log: $XDG_STATE_HOME (or
// ~/.local/state)/trassant-export on Linux,
// %LOCALAPPDATA%\Trassant\trassant-export on Windows. Empty when the
// system names no such place.
std::string NightlyStateFolder();

// What one record is kept for. The selection is the vehicles as the command
// line chose them, in one canonical text (the command makes it).
struct TDaysRecordKey {
    std::string Folder, Selection, Format;
    bool Trips = false;
};

// The record's file for the key in `stateFolder` (a name made from the key,
// so that any folder or group name makes a file name).
std::string DaysRecordPath(const std::string& stateFolder, const TDaysRecordKey& key);

// The record's content: every day up to DoneThrough is done, or was before
// this export's first run (0: none known), and the days in DoneAfter past
// it, which a failed day before them kept out of DoneThrough.
struct TDaysDone {
    TDateTime DoneThrough = 0.0;
    std::set<double> DoneAfter;

    bool IsDone(TDateTime day) const;
    // Adds the day, moving DoneThrough over the days in a row after it.
    void Add(TDateTime day);
};

struct TDaysRecordRead {
    enum { Missing, Ok, Damaged } State = Missing;
    TDaysDone Done;
    std::string Error; // Damaged: what is wrong with the file, in Russian
};
TDaysRecordRead ReadDaysRecord(const std::string& path, const TDaysRecordKey& key);

// Writes the record whole (a temporary, flushed, renamed over it). Empty on
// success, else why not, in Russian; the record is then as it was.
std::string WriteDaysRecord(const std::string& path, const TDaysRecordKey& key,
                            const TDaysDone& done);

// Moves a damaged record aside (<name>.damaged-<yyyymmdd-hhnnss>), so that a
// new one can be made and the old one still looked at. The new path, or empty
// when it could not be moved (error says why).
std::string SetDamagedRecordAside(const std::string& path, std::string& error);

// The days a catch-up on `today` runs: from the day after the record's last
// done day to yesterday, oldest first, without the done ones; yesterday alone
// when nothing is known (no record, a damaged one). Days older than the last
// `maxDays` days before today are skipped.
struct TCatchUpPlan {
    std::vector<TDateTime> Days, Skipped;
};
TCatchUpPlan PlanCatchUp(const TDaysDone& done, bool known, TDateTime today, int maxDays);

// A lock held while it lives: the record's or the log's, between processes.
// TryLock answers null when another process holds it (busy set) or when the
// lock file could not be made (error says why).
class TFileLock {
public:
    virtual ~TFileLock() = default;
    static std::unique_ptr<TFileLock> TryLock(const std::string& path, bool& busy,
                                              std::string& error);
    // Waits up to timeoutMs for the lock (the log's: held only for a write).
    static std::unique_ptr<TFileLock> Lock(const std::string& path, int timeoutMs,
                                           std::string& error);
};
