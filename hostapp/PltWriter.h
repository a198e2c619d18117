// The PLT track file (track point file, version 2.1). A value that is not
// finite is written as the format's "no value": altitude -777.
#pragma once

#include <cstddef>
#include <string>

#include "hostapp/FleetStore.h"
#include "hostapp/TrackText.h"

namespace hostapp {

// Six header lines, then one line per point: latitude, longitude, break flag
// (1 on the first point), altitude in feet (-777 unknown), days since 30
// December 1899 (UTC), and the same date and time as texts. UTF-8. Points that
// are no fix (IsFix) are left out.
void WritePlt(TextSink& out, const TrackInfo& info, const Position* points, std::size_t count);
std::string PltText(const TrackInfo& info, const Position* points, std::size_t count);

} // namespace hostapp
