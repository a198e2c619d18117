// Apartments: each thread that talks COM enters its own, and each apartment has
// its own session-bus connection. A connection is never shared across threads: a
// blocking call holds its connection for the whole round trip, so a worker on the
// main thread's connection would freeze the window.
#pragma once

#include <chrono>
#include <string>

#include "platform/com/Types.h"

// S_OK on the first entry of the thread, S_FALSE on a nested one. The bus
// connection opens on first use (activation, running-object lookup, a proxy).
HRESULT CoInitialize(void* reserved);
// Leaves one level; the last one releases the apartment's running objects and
// closes its bus connection. Proxies still alive then answer RPC_E_DISCONNECTED.
void CoUninitialize();

// Whether the calling thread is inside an apartment.
bool CoIsInitialized();

// The bound on every cross-process call (and on activation): a dead or hung host
// answers with a failure HRESULT within it. 30 s by default, so that a host's
// first start (building its demo database) or a long export fits; the
// environment variable TRASSANT_CALL_TIMEOUT_MS overrides the default, and tests
// may set it here. Process-wide.
std::chrono::milliseconds CoGetCallTimeout();
void CoSetCallTimeout(std::chrono::milliseconds bound);

// The unique bus name of the calling apartment's connection (opening it if need
// be), or "" outside an apartment or without a session bus. For diagnostics and
// tests.
std::string CoApartmentBusName();

// Dispatches the bus messages that have arrived for this apartment (event
// notifications) and returns how many were handled. The main thread's
// connection is driven by the Qt event loop when there is one; a thread without
// an event loop gets its notifications after each call it makes, or here.
int CoProcessPendingMessages();
