// Where the host's store comes from: the --db file, or the demo fleet in the
// user's data folder ($XDG_DATA_HOME/trassant-host/fleet.sqlite, or
// ~/.local/share/trassant-host/fleet.sqlite), made on the first start.
#pragma once

#include <memory>
#include <string>

#include "hostapp/DemoFleet.h"
#include "hostapp/FleetStore.h"

namespace hostapp {

std::string DefaultStorePath();

// The lock on the demo store ("fleet.sqlite.lock" beside it) that every host
// serving it holds, shared, for as long as it runs. Only a host that has it
// alone may make, replace or set aside the store or remove leftovers: a host
// that starts while another one serves (on this bus or any other) leaves
// every file as it is, so the one serving never answers from a store that
// changed under it. An open file description's lock: two in one process
// exclude each other as two processes do.
class DemoStoreLock {
public:
    DemoStoreLock() = default;
    ~DemoStoreLock();
    DemoStoreLock(const DemoStoreLock&) = delete;
    DemoStoreLock& operator=(const DemoStoreLock&) = delete;

    // Opens (makes) the lock file of the store; false with errno set when it cannot.
    bool Open(const std::string& storePath);
    // The store alone, at once: true when no other host holds the lock.
    bool TryExclusive();
    // Shared with the other serving hosts: from exclusive at once (atomically,
    // so nobody takes it alone in between), otherwise waiting up to
    // `seconds` while another host makes the store. False when the wait ran out.
    bool Share(int seconds);
    void Release();

private:
    int fd_ = -1;
};

// dbPath given: that store, which must exist. Otherwise the demo fleet, made
// when missing; a demo fleet made for an earlier day is made again for today,
// so the period presets keep finding tracks. The demo store is the host's
// own: one that is damaged (not a database, cut short, a table missing) is set
// aside as "fleet.sqlite.damaged-<yyyymmdd-hhmmss>" and made anew, and *note
// says so. Leftover "fleet.sqlite.tmp-<pid>" files of killed hosts are
// removed. All of that only when no other host serves the demo store: then it
// is opened as it is, even when made for an earlier day (*note says so), and
// one that cannot be opened throws. The demo store's lock is held shared in
// *lock on return (to be kept while serving); without one it is let go on
// return. Throws StoreError when no store can be had.
std::unique_ptr<FleetStore> OpenHostStore(const std::string& dbPath, CivilDay today,
                                          std::string* note = nullptr,
                                          DemoStoreLock* lock = nullptr);

} // namespace hostapp
