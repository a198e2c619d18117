// The track files the host writes: PLT (track point file, version 2.1) and KML
// 2.2 with a gx:Track, so every point keeps its own time. A file is streamed
// through a small buffer under a temporary name in the target folder, flushed
// to disk and renamed over the target: readers never see half a file, memory
// stays the same whatever the track's length, and a failure leaves neither a
// partial file nor the temporary one (an older file of the target name stays).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "hostapp/FleetStore.h"
#include "platform/com/Types.h"

namespace hostapp {

enum class TrackFormat { Unknown, Plt, Kml };

// By the file name's extension, ignoring case: "plt" or "kml". A name that is
// only the extension (".plt") is no track file name.
TrackFormat FormatOfFileName(std::string_view path);

struct TrackInfo {
    std::string name; // UTF-8: the vehicle and the trip, e.g. "ПАЗ-3205 - А123ВС77 - рейс 2"
};

// Where a track's text goes.
class TextSink {
public:
    virtual void Append(std::string_view text) = 0;

protected:
    ~TextSink() = default;
};

// PLT: six header lines, then one line per point: latitude, longitude, break
// flag (1 on the first point), altitude in feet (-777 unknown), days since 30
// December 1899 (UTC), and the same date and time as texts. UTF-8.
void WritePlt(TextSink& out, const TrackInfo& info, const Position* points, std::size_t count);
// KML: a Document with one Placemark named after the track, holding a gx:Track
// of <when> (UTC, with Z) and <gx:coord> (longitude latitude altitude) pairs.
void WriteKml(TextSink& out, const TrackInfo& info, const Position* points, std::size_t count);
// Points that are no fix (IsFix) are left out of both.
std::string PltText(const TrackInfo& info, const Position* points, std::size_t count);
std::string KmlText(const TrackInfo& info, const Position* points, std::size_t count);

std::string XmlEscaped(std::string_view text); // also makes the text valid UTF-8

// A file written under an unpredictable temporary name beside the target
// (created exclusively, so a name planted there is never written through) and
// renamed over the target by Commit(). Destroyed without a successful Commit(),
// it removes the temporary file.
class AtomicFile final : public TextSink {
public:
    explicit AtomicFile(std::string path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Buffered; the first failure is kept and later text is dropped.
    void Append(std::string_view text) override;
    // S_OK, or the HRESULT of the first failure (opening, writing, syncing,
    // renaming).
    HRESULT Commit();

private:
    void Flush();
    void Discard();

    std::string path_, tmp_, buf_;
    int fd_ = -1;
    int err_ = 0;
};

// The whole file or nothing; S_OK or an HRESULT made from the system error.
HRESULT WriteFileAtomically(const std::string& path, std::string_view content);
HRESULT WriteTrackFile(const std::string& path, TrackFormat format, const TrackInfo& info,
                       const Position* points, std::size_t count);
// The system error as the host's HRESULT (HRESULT_FROM_WIN32 of the matching
// error: 0x80070070 disk full, 0x800700DF file too large, ...).
HRESULT HResultFromErrno(int err);

} // namespace hostapp
