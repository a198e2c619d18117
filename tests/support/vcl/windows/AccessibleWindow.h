// A window of this program or of another read as a screen reader reads it
// (AccessibleObjectFromWindow; across processes the system carries the calls).
#pragma once

#include <windows.h>

#include "tests/support/vcl/Accessible.h"

namespace vcltest {

AccessibleNode ReadAccessibleWindow(HWND window);

} // namespace vcltest
