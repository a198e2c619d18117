// The window layer's types on Windows: a control is a window of the system.
// Declared as the system's headers declare the handle, so that the system's
// units need not include them.
#pragma once

struct HWND__;

namespace vcl {
using NativeWindow = HWND__*;
} // namespace vcl
