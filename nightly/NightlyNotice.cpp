#include "nightly/NightlyNotice.h"

// No notice yet: the run's failure reaches the user through the log, the
// summary and the exit code only. The system's notices take this place.
void NotifyNightlyFailure(const TNightlyOutcome&) {}
