// Apartments: each thread that talks COM enters its own (CoInitialize and
// CoUninitialize, platform/com/Types.h). On Windows they are the system's
// single-threaded apartments. On Linux each apartment has its own session-bus
// connection. A connection is never shared across threads: a
// blocking call holds its connection for the whole round trip, so a worker on the
// main thread's connection would freeze the window.
#pragma once

#include "platform/com/Types.h"

// Whether the calling thread is inside an apartment.
bool CoIsInitialized();

// Hands this apartment the notifications that have arrived for it and returns
// how many were handled: on Windows the thread's queued window messages (the
// system delivers calls into a single-threaded apartment through them), on
// Linux the bus messages of its connection. The main thread's are handled by
// its event loop when there is one; a thread without an event loop gets them
// here (on Linux also after each call it makes).
int CoProcessPendingMessages();
