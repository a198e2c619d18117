// The track files the host writes, one writer per format (PltWriter.h,
// KmlWriter.h), each file written whole or not at all (AtomicFile.h).
//
// Numbers: a value a writer would write that is not finite (an altitude of
// 6e307 m is finite; in feet it is not) is written as the format's "no value"
// instead: PLT altitude -777, KML altitude 0. No file ever holds "inf" or "nan".
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "hostapp/AtomicFile.h"
#include "hostapp/FleetStore.h"
#include "hostapp/KmlWriter.h"
#include "hostapp/PltWriter.h"
#include "hostapp/TrackText.h"
#include "platform/com/Types.h"

namespace hostapp {

enum class TrackFormat { Unknown, Plt, Kml };

// By the file name's extension, ignoring case: "plt" or "kml". A name that is
// only the extension (".plt") is no track file name.
TrackFormat FormatOfFileName(std::string_view path);

// The track in the format, through an AtomicFile (abandon and beforeKeeping as
// there); E_INVALIDARG for no format.
HRESULT WriteTrackFile(const std::string& path, TrackFormat format, const TrackInfo& info,
                       const Position* points, std::size_t count,
                       const std::atomic<bool>* abandon = nullptr,
                       std::function<bool()> beforeKeeping = {});

} // namespace hostapp
