// Another program's windows, read back through Win32 and driven as a user
// drives them (the system's mouse and keyboard input): what the window tests
// under Wine share.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace e2etest {

// Polls until done() holds; false when it does not within the bounds (the
// bounds are a hang's, not a measure of speed).
bool WaitFor(const std::function<bool()>& done, int ms = 60000);

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);

// ---- Reading another program's windows ---------------------------------------

// A window's text; "<no answer>" from a window that does not answer.
std::wstring Text(HWND w);
std::wstring ClassOf(HWND w);
// The window's place in its parent's client area.
RECT InParent(HWND w);
POINT ClientOrigin(HWND w);
POINT Centre(HWND w);
// The program's first visible top-level window that matches, or none.
HWND TopWindowWhere(DWORD process, const std::function<bool(HWND)>& match);
HWND TopWindow(DWORD process, const std::wstring& title);
std::vector<HWND> Children(HWND parent);

// ---- The system's message boxes ----------------------------------------------

// The program's message box with that caption that is showing, or none.
HWND MessageBoxOf(DWORD process, const std::wstring& caption);
// Every message box the program shows now.
std::vector<HWND> MessageBoxes(DWORD process);
// The text the box says (its static text, not its caption).
std::wstring MessageBoxText(HWND box);
// Presses the box's button (IDOK, IDYES, IDNO ...), as a click on it does.
void AnswerMessageBox(HWND box, int button);

// ---- Input, as a user's ------------------------------------------------------

void Send(std::vector<INPUT> inputs);
INPUT Mouse(DWORD flags, POINT at = {});
// A mouse click at a point of the screen.
void Click(POINT at);
INPUT KeyInput(WORD key, bool up);
// A key, with another held down meanwhile when given (VK_MENU for Alt+F4).
void Press(WORD key, WORD held = 0);

// ---- Pictures ----------------------------------------------------------------

// Saves what the screen shows of the window as name.png into the folder that
// TRASSANT_WINDOW_PICTURES names, when the run names one.
void SavePicture(HWND w, const std::string& name);

} // namespace e2etest
