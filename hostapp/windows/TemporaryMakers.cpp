// Who made a temporary file, on Windows: not told yet. Temporaries carry
// zeros for their maker there, which no host takes for a dead one's, so a
// killed host's temporary stays until someone removes it.
#include "hostapp/TrackWriters.h"

namespace hostapp {

std::optional<TemporaryMaker> ThisProcessAsMaker() {
    return std::nullopt;
}

bool MakerIsDead(const TemporaryMaker&, const TemporaryMaker&) {
    return false;
}

std::size_t RemoveDeadTemporaries(const std::string&) {
    return 0;
}

} // namespace hostapp
