// The user's state folder (where the nightly export keeps its log and record
// of days) moved into a test's own folder for the test's process: the
// variable the system's code reads first (XDG_STATE_HOME, LOCALAPPDATA).
#pragma once

#include <string>

void UseUserStateBase(const std::string& folder);
