// Private to the window layer: what each backend (linux/, windows/) gives the
// code both backends share, and what the shared code gives the backends.
#pragma once

#include <functional>

class TObject;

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

} // namespace vcl
