// What tells the Windows host to stop, besides its clients and its idle time:
// Ctrl+C and Ctrl+Break in the console it was started from (a second one
// gives up the files being written), and the end of the user's session, heard
// both by the console's handler and by a hidden top-level window of the host
// (WM_QUERYENDSESSION stops it in order, each one more like a second Ctrl+C;
// WM_ENDSESSION waits for the calls under way to be answered before the
// system ends the process).
#pragma once

namespace Trassant_tlb {
class TrassantLocalServer;
}

namespace hostapp {

// The window's class name, by which tests find the host's window.
inline constexpr wchar_t kHostWindowClass[] = L"TrassantHostWindow";

// On the thread that runs the server (its Run hands the window its messages).
void WatchForStops(Trassant_tlb::TrassantLocalServer& server);
// Before the server goes.
void StopWatchingForStops();

} // namespace hostapp
