// The track files the host writes: PLT (track point file, version 2.1) and KML
// 2.2 with a gx:Track, so every point keeps its own time. A file is built in
// memory, written under a temporary name in the target folder, flushed to disk
// and renamed over the target: readers never see half a file, and a failure
// leaves neither a partial file nor the temporary one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "hostapp/FleetStore.h"
#include "platform/com/Types.h"

namespace hostapp {

enum class TrackFormat { Unknown, Plt, Kml };

// By the file name's extension, ignoring case: "plt" or "kml".
TrackFormat FormatOfFileName(std::string_view path);

struct TrackInfo {
    std::string name; // UTF-8: the vehicle and the trip, e.g. "ПАЗ-3205 - А123ВС77 - рейс 2"
};

// PLT: six header lines, then one line per point: latitude, longitude, break
// flag (1 on the first point), altitude in feet (-777 unknown), days since 30
// December 1899 (UTC), and the same date and time as texts. UTF-8.
std::string PltText(const TrackInfo& info, const Position* points, std::size_t count);
// KML: a Document with one Placemark named after the track, holding a gx:Track
// of <when> (UTC, with Z) and <gx:coord> (longitude latitude altitude) pairs.
std::string KmlText(const TrackInfo& info, const Position* points, std::size_t count);

std::string XmlEscaped(std::string_view text);

// The whole file or nothing; S_OK or an HRESULT made from the system error.
HRESULT WriteFileAtomically(const std::string& path, std::string_view content);
HRESULT HResultFromErrno(int err);

} // namespace hostapp
