/*
 * Sets LOCALAPPDATA to the folder, as wide text, in this process's environment.
 */
#include "tests/app/UserState.h"

#include <cstdlib>

#include "WideText.h"

void UseUserStateBase(const std::string& folder) {
    _wputenv_s(L"LOCALAPPDATA", WideFromUtf8(folder).c_str());
}
