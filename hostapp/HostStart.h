// What the host does before it serves, the same on every system: the store
// opened (the demo store made or renewed only under its lock), the host's core
// made over it, and the call journal in front of the core.
#pragma once

#include "hostapp/CallJournal.h"
#include "hostapp/HostOptions.h"
#include "hostapp/HostStore.h"
#include "hostapp/TrassantHost.h"

namespace hostapp {

// The journal in front of a new core (one reference, the caller's; the core
// is held by the journal, *core points at it). `lock` keeps the demo store's
// lock while the host serves. nullptr when the host cannot serve, after
// saying why on the standard error stream.
TCallJournal* StartHostCore(const HostOptions& options, DemoStoreLock& lock, TTrassantHost** core);

} // namespace hostapp
