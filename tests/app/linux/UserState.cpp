/*
 * Points XDG_STATE_HOME at the folder for this process, replacing any earlier value.
 */
#include "tests/app/UserState.h"

#include <cstdlib>

void UseUserStateBase(const std::string& folder) {
    setenv("XDG_STATE_HOME", folder.c_str(), 1);
}
