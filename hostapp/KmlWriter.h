// The KML 2.2 track file, with a gx:Track, so every point keeps its own time.
// A value that is not finite is written as the format's "no value": altitude 0.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "hostapp/FleetStore.h"
#include "hostapp/TrackText.h"

namespace hostapp {

// A Document with one Placemark named after the track, holding a gx:Track of
// <when> (UTC, with Z) and <gx:coord> (longitude latitude altitude) pairs.
// Points that are no fix (IsFix) are left out.
void WriteKml(TextSink& out, const TrackInfo& info, const Position* points, std::size_t count);
std::string KmlText(const TrackInfo& info, const Position* points, std::size_t count);

std::string XmlEscaped(std::string_view text); // also makes the text valid UTF-8

} // namespace hostapp
