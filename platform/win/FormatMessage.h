// FormatMessageA and LocalFree. On Windows they are the system's, so an error's
// text is the one Windows gives in the user's language; on Linux they read the
// layer's own table of Russian texts for the codes the COM layer produces and
// the common ones. The text may end with a line break (Windows's do).
#pragma once

#include <WinApi.h>
