// The program's start-up, after the platform's own: create the main window and
// run the message loop. Always returns 0.
#pragma once

#include <functional>

int Startup();

// The guard around the start-up's steps: runs them, and shows an error that
// escapes them with the application's standard error display (an error that is
// not an Exception is shown as one with an empty message). Always returns 0.
// Startup passes its steps; tests pass steps of their own.
int RunStartupSteps(const std::function<void()>& steps);
