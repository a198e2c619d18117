// Private to the window layer: what each backend (linux/, windows/) gives the
// code both backends share, and what the shared code gives the backends.
#pragma once

#include <functional>

#include "platform/rtl/Strings.h"

// The backend's window type (vcl::NativeWindow).
#include <VclApi.h>

class TObject;
class TControl;
class TCheckListBox;

namespace vcl {

// Inside a catch block: an exception that escaped an event handler goes to the
// application's standard error display (to stderr when there is no application).
void HandleEventException(TObject* sender);

// The main thread is the one that made the application object; there is none
// before it is made.
bool HasMainThread();
bool OnMainThread();
// Runs the call on the main thread from its message loop, after the calls
// posted before it. Any thread; does nothing without a main thread.
void PostToMainThread(std::function<void()> call);
// Runs what waits for the main thread, except the user's input: the window
// that waits (TThread::WaitFor) may be on its way out. Main thread only.
void ProcessPendingExceptInput();

// A control's window moves into its parent's window; without a parent it is
// hidden, out of every form, until it is placed again.
void SetNativeParent(NativeWindow window, NativeWindow parent);
// After a control was placed in a parent: what it draws is made again for the
// display the parent is on (its fonts, where the system's are made per scale).
void FitToDisplay(TControl* control);
// After a control was placed in a parent: its window shows, or stays hidden.
void ShowPlaced(NativeWindow window, bool visible);

// The extent of the text in the control's font, in the control's lengths: as
// wide as it is drawn, as high as a line of the font.
struct TextExtent {
    int width = 0;
    int height = 0;
};
TextExtent MeasureText(const TControl* control, const UnicodeString& text);
// A control drawn by the layer itself is painted again (its text or font may
// have changed where its bounds did not).
void RedrawControl(const TControl* control);

// The control's accessible name changed: the system's accessibility hears of it.
void ShowAccessibleName(TControl* control);

// The rows of a check list. The list (CheckLst.cpp) keeps each item's data,
// whether it is a header, and its check; the list's window keeps the texts and
// shows the rows. An index is one the list has checked.
UnicodeString CheckListText(const TCheckListBox* list, int index);
void SetCheckListText(TCheckListBox* list, int index, const UnicodeString& text);
// A new row: an unchecked item that is no header. Raises EOutOfResources when
// the system takes no more.
void InsertCheckListRow(TCheckListBox* list, int index, const UnicodeString& text);
void DeleteCheckListRow(TCheckListBox* list, int index);
void ClearCheckListRows(TCheckListBox* list);
// Shows the row as what the item now is (a header or not) and its check.
void ShowCheckListItem(TCheckListBox* list, int index);

// What assistive technology hears of a row, the same on every system: a
// vehicle by its text; a header as its group ("Группа ..."), with a
// description of what activating it does. The default action is what a click
// (or the space bar) on the row does, said as a command.
UnicodeString RowAccessibleName(const TCheckListBox* list, int index);
UnicodeString RowAccessibleDescription(const TCheckListBox* list, int index);
UnicodeString RowDefaultAction(const TCheckListBox* list, int index);
// Does the row's default action: a vehicle is ticked or unticked, a header
// runs the list's click as a click on it does; either way the row is then the
// selected one, as after a click.
void DoRowDefaultAction(TCheckListBox* list, int index);
// The space bar on the row with the keyboard's focus: a vehicle is ticked or
// unticked, a header does what a click on it does. A row that has the focus
// but is not selected yet (the list has just taken the focus) is selected
// first, which, as every move of the selection by the keyboard, is a click.
void PressSpaceOnRow(TCheckListBox* list, int row);

} // namespace vcl
