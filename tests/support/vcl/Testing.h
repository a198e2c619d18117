// Input and inspection for the tests of forms: real mouse and key events sent
// to the controls' widgets, pictures of windows, answering a shown message box.
// The window tests' driver (trassant_vcl_testing), with their main().
#pragma once

#include <functional>
#include <string>

#include "platform/rtl/Strings.h"
#include "platform/vcl/CheckLst.h"
#include "platform/vcl/Forms.h"

namespace vcltest {

// ShiftTab and AltDown are the key with Shift or Alt held, as the window system
// sends them.
enum class Key {
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PageDown,
    Space,
    Return,
    Escape,
    Tab,
    ShiftTab,
    AltDown
};

void ProcessEvents();
// Shows the form and waits (bounded) until the window system has shown it.
bool ShowAndWait(TForm* form);

enum class Button { Left, Right, Middle };

// A press and release of the left (or the given) button at the item's text, or
// of the left button on its check box.
void ClickItem(TCheckListBox* list, int index, Button button = Button::Left);
void ClickItemCheckBox(TCheckListBox* list, int index);
void DoubleClickItem(TCheckListBox* list, int index);
void ClickControl(TControl* control);
void PressKey(TWinControl* control, Key key);
// Waits (bounded) until the form's window is the active one, so its focused
// control has the keyboard focus; false when it does not become active.
bool WaitUntilActive(TForm* form);
// A key as the window system delivers it: to the widget with the keyboard
// focus (from there it goes up to the form when the widget leaves it). False
// when no widget has the focus.
bool PressKeyOnFocus(Key key);
void HoverControl(TControl* control, bool inside);
// Whether a pop-up (a dropped-down list or calendar) is open; Escape closes it.
bool PopupShown();

// The window system's resize of a window to this client size (as a user's drag).
void ResizeClient(TForm* form, int width, int height);
// A resize from outside the program that does not ask the form for its minimum
// (an X server without a window manager does so); the form must restore it.
void ResizeFromOutside(TForm* form, int clientWidth, int clientHeight);

// Saves a picture of the form's window as PNG; false when it cannot be written.
bool SaveWindowPicture(TForm* form, const std::string& fileName);
// Whether the control's font draws Cyrillic letters (and not boxes).
bool DrawsCyrillic(TControl* control);
std::string FontFamily(TControl* control);
// The colour (0xRRGGBB) drawn at the right end of the item's row.
unsigned ItemBackground(TCheckListBox* list, int index);
// The colour (0xRRGGBB) the control's window system gives a colour of the
// forms (a system colour follows the desktop's palette).
unsigned SystemColor(TControl* control, TColor color);
// Qt backend only (its style draws the rows; Windows rows are drawn by the
// layer itself): how many pixels of the list's rows are drawn otherwise than
// the style would draw them (colours, not the smoothing of glyph edges), and
// the width the list lays the item out with (rows may be drawn wider).
int PixelsDrawnUnlikeStyle(TCheckListBox* list);
int ItemWidth(TCheckListBox* list, int index);

// The message box now shown modally (if any), as the user sees it.
struct ShownBox {
    bool shown = false;
    std::string title, text, icon; // icon: "error", "question", "warning", "information", "none"
    std::vector<std::string> buttons;
    std::string defaultButton;
    // The same buttons as the answers they give (IDOK, IDNO ...).
    std::vector<int> buttonIds;
    int defaultId = 0;
    bool hasOwner = false; // the box has a parent window
};
// Waits up to timeoutMs for a modal message box, records it and presses the
// button with that text (or that answer). whileShown, when given, runs while
// the box is up, just before the press.
void AnswerNextBox(const std::string& buttonText, ShownBox* seen, int timeoutMs = 5000,
                   std::function<void()> whileShown = nullptr);
void AnswerNextBox(int buttonId, ShownBox* seen, int timeoutMs = 5000,
                   std::function<void()> whileShown = nullptr);
// The same for the button press() picks by its text and answer.
void AnswerNextBoxWhere(std::function<bool(const std::string& text, int id)> press, ShownBox* seen,
                        int timeoutMs, std::function<void()> whileShown);
// Whether the boxes' button texts are the layer's own (Qt), rather than the
// system's, which follow its language and version (Windows and Wine differ).
bool BoxTextsAreTheLayers();

// The bytes of a picture as the program holds it: a file, or one compiled into
// the program (":/folder/name"); empty when there is none.
std::string PictureBytes(const UnicodeString& name);

// Shows the form, makes it the active window and waits (bounded) for both.
bool ShowAndActivate(TForm* form);

// Runs the call once the message loop runs (for tests of Run and ShowModal).
void WhenLoopRuns(std::function<void()> call);

} // namespace vcltest
