// The program's start-up, after the platform's own: create the main window and
// run the message loop. Always returns 0.
#pragma once

int Startup();
