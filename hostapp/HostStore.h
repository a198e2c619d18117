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

// dbPath given: that store, which must exist. Otherwise the demo fleet, made
// when missing; a demo fleet made for an earlier day is made again for today,
// so the period presets keep finding tracks. The demo store is the host's
// own: one that is damaged (not a database, cut short, a table missing) is set
// aside as "fleet.sqlite.damaged-<yyyymmdd-hhmmss>" and made anew, and *note
// says so. Leftover "fleet.sqlite.tmp-<pid>" files of killed hosts are
// removed. Throws StoreError when no store can be had.
std::unique_ptr<FleetStore> OpenHostStore(const std::string& dbPath, CivilDay today,
                                          std::string* note = nullptr);

} // namespace hostapp
