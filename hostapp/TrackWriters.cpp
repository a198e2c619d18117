/*
 * Picks a track format from a file name's extension and writes the track with the matching writer
 * into an AtomicFile. The file's Commit result is the call's result.
 */
#include "hostapp/TrackWriters.h"

#include "platform/com/HResult.h"

namespace hostapp {

TrackFormat FormatOfFileName(std::string_view path) {
    // Only '/' separates folders. The extension is taken after the base name's last dot, so
    // "a.b/track" is Unknown and "/x/Trip.KML" is Kml.
    const std::size_t slash = path.find_last_of('/');
    const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = base.find_last_of('.');
    // A dot at position 0 means a name that is only an extension, such as ".plt".
    if (dot == std::string_view::npos || dot == 0) return TrackFormat::Unknown;
    std::string ext(base.substr(dot + 1));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (ext == "plt") return TrackFormat::Plt;
    if (ext == "kml") return TrackFormat::Kml;
    return TrackFormat::Unknown;
}

HRESULT WriteTrackFile(const std::string& path, TrackFormat format, const TrackInfo& info,
                       const Position* points, std::size_t count, const std::atomic<bool>* abandon,
                       std::function<bool()> beforeKeeping) {
    // The writers append to f as their TextSink.
    AtomicFile f(path, abandon, std::move(beforeKeeping));
    if (format == TrackFormat::Plt)
        WritePlt(f, info, points, count);
    else if (format == TrackFormat::Kml)
        WriteKml(f, info, points, count);
    else
        return E_INVALIDARG;
    return f.Commit();
}

} // namespace hostapp
