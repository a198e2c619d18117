// The track files the host writes: PLT (track point file, version 2.1) and KML
// 2.2 with a gx:Track, so every point keeps its own time. A file is streamed
// through a small buffer under a temporary name in the target folder, flushed
// to disk and renamed over the target: readers never see half a file, memory
// stays the same whatever the track's length, and a failure leaves neither a
// partial file nor the temporary one (an older file of the target name stays).
//
// Numbers: a value a writer would write that is not finite (an altitude of
// 6e307 m is finite; in feet it is not) is written as the format's "no value"
// instead: PLT altitude -777, KML altitude 0. No file ever holds "inf" or "nan".
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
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
    // Nothing more will be taken (a failure, or the write was given up): the
    // writers stop making text.
    virtual bool Stopped() const { return false; }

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

// Who made a temporary file, as its name says: enough for a later host to
// tell that the maker is dead. A host killed in the middle of a write (kill -9,
// a power cut) leaves its temporary behind; nothing else would ever remove it.
// On Windows the machine is a digest of its MachineGuid, boot and
// pidNamespace are 0 (a process's id and creation time name it across
// restarts), and started is the creation time, 100 ns steps since 1601.
struct TemporaryMaker {
    std::uint32_t machine = 0;      // a digest of the machine id (or the host name)
    std::uint64_t boot = 0;         // the first half of the kernel's boot id
    std::uint64_t pidNamespace = 0; // the process id namespace's inode
    std::int64_t pid = 0;
    std::uint64_t started = 0; // the process's start, clock ticks after boot
};

// This process; nothing when the system cannot tell (its temporaries then
// carry zeros and no host ever takes them for a dead one's).
std::optional<TemporaryMaker> ThisProcessAsMaker();
// ".trassant-<machine>-<boot>-<pid namespace>-<pid>-<start>-<random>.tmp", the
// random part 16 hex digits from the system's random source.
std::string TemporaryFileName(const TemporaryMaker& maker, std::uint64_t random);
// The maker a temporary's name gives; nothing for any other name.
std::optional<TemporaryMaker> MakerOfTemporary(std::string_view fileName);
// Whether the maker is surely dead, seen from `self`: the same machine and
// either another boot of it, or the same process id namespace and no process
// of that id started at that time (on Windows: no process of that id, or one
// created at another time, or the maker itself ended). A maker on another
// machine, or in another process namespace, may be alive: its file stays.
bool MakerIsDead(const TemporaryMaker& maker, const TemporaryMaker& self);
// Removes the temporaries of dead makers in a folder ("" is the current one):
// plain files of this user's only, never through a link. The number removed.
std::size_t RemoveDeadTemporaries(const std::string& folder);

// A file written under an unpredictable temporary name beside the target
// (created exclusively, so a name planted there is never written through) and
// renamed over the target by Commit(). Destroyed without a successful Commit(),
// it removes the temporary file. The first temporary made in a folder (and
// again every ten minutes) removes the dead hosts' temporaries there first.
class AtomicFile final : public TextSink {
public:
    // While *abandon is true nothing more is written and Commit() gives up
    // (E_ABORT), removing the temporary: its client left, or the host stops.
    explicit AtomicFile(std::string path, const std::atomic<bool>* abandon = nullptr);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Buffered; the first failure is kept and later text is dropped.
    void Append(std::string_view text) override;
    bool Stopped() const override;
    // S_OK, or the HRESULT of the first failure (opening, writing, syncing,
    // renaming), E_ABORT when the write was given up.
    HRESULT Commit();
    // The temporary file's full name while there is one.
    const std::string& TemporaryPath() const { return tmp_; }

private:
    void Flush();
    void Discard();
    bool Abandoned() const { return abandon_ && abandon_->load(std::memory_order_relaxed); }

    std::string path_, tmp_, buf_;
    const std::atomic<bool>* abandon_;
    int fd_ = -1;
    int err_ = 0;
};

// The whole file or nothing; S_OK or an HRESULT made from the system error.
HRESULT WriteFileAtomically(const std::string& path, std::string_view content);
HRESULT WriteTrackFile(const std::string& path, TrackFormat format, const TrackInfo& info,
                       const Position* points, std::size_t count,
                       const std::atomic<bool>* abandon = nullptr);
// The system error as the host's HRESULT (HRESULT_FROM_WIN32 of the matching
// error: 0x80070070 disk full, 0x800700DF file too large, ...); ECANCELED, a
// write given up, is E_ABORT.
HRESULT HResultFromErrno(int err);

} // namespace hostapp
