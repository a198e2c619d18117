// The window's word on a failed night: at its start, one box «Ночная выгрузка»
// with what the nightly export's failed runs, not shown before, left undone
// (the days not exported, the reason, where the log is); each run is shown
// once, which the log records. A good night shows nothing.
#pragma once

#include <string>

#include "nightly/NightlyLog.h"

// The box's text for the runs; the days of a run that a later run has
// exported since are left out (`doneSince` answers for a day of a run), and a
// run with nothing left to tell is not named. Empty: no box.
using TDoneSince = bool (*)(const TNightlyRun& run, TDateTime day);
std::string NightlyBoxText(const TUnshownNightlyRuns& unshown, TDoneSince doneSince);

// Reads the log at `logPath`, shows the box when there is something to tell,
// and marks every run it read as shown. A log that cannot be read or marked
// costs the window nothing: it says so on the error stream.
void ShowNightlyFailures(const std::string& logPath);

// ShowNightlyFailures for the user's log, from the message loop once it
// runs: the window is shown first and its start is not held up.
void QueueNightlyFailures();
