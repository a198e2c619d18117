// The notice of a nightly run that failed or left days undone: the system's
// own (a notification-area balloon on Windows, the desktop's notifications on
// Linux), given at the end of the run while the user is logged on.
#pragma once

#include <string>

#include "nightly/NightlyLog.h"

struct TNightlyOutcome {
    TNightlyRun Run;     // what the log recorded of the run
    std::string LogPath; // the log it went to (the user may open it)
};

// Called by the export command at the end of every `--period missed-days`
// run whose Run.NeedsNotice(). Must not throw and must not fail the run: a
// session without a notification service simply gets no notice.
void NotifyNightlyFailure(const TNightlyOutcome& outcome);

struct TSystemNotice;
// The notice's words for the run: the title, and one sentence with the days
// not exported and what to do (the window's box gives the reason).
TSystemNotice NightlyNotice(const TNightlyRun& run);
