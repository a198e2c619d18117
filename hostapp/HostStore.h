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
// so the period presets keep finding tracks. Throws StoreError.
std::unique_ptr<FleetStore> OpenHostStore(const std::string& dbPath, CivilDay today);

} // namespace hostapp
