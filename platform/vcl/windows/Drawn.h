// Private to the window layer's Windows backend: the controls drawn here
// rather than by the system (labels, group boxes, panels, pictures).
#pragma once

#include <functional>
#include <utility>

#include "platform/vcl/windows/Win32.h"

namespace vcl {

// The message handler (ControlHost::onMessage) of a control drawn here: `draw`
// paints the whole client area, background included, for WM_PAINT and, into
// the device it gives, for WM_PRINTCLIENT; the background is not erased apart,
// so nothing flickers. Every other message is left to the system.
inline std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)>
DrawnHere(std::function<void(HWND, HDC, const RECT&)> draw) {
    return [draw = std::move(draw)](HWND w, UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
        switch (message) {
        case WM_ERASEBKGND:
            result = 1;
            return true;
        case WM_PAINT:
        case WM_PRINTCLIENT:
            Paint(w, message, wParam, [&](HDC dc, const RECT& r) { draw(w, dc, r); });
            result = 0;
            return true;
        default:
            return false;
        }
    };
}

} // namespace vcl
