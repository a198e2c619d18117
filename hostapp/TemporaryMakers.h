// Who made a temporary file, as its name says: enough for a later host to
// tell that the maker is dead. A host killed in the middle of a write (kill -9,
// a power cut) leaves its temporary behind; nothing else would ever remove it.
// The names are read and made here; telling a maker alive or dead and looking
// through a folder are each system's own (linux/, windows/).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hostapp {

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
// The same, once when the process first writes into a folder and again after
// ten minutes: a folder of a hundred thousand tracks is not read through for
// every file.
void RemoveDeadTemporariesNowAndThen(const std::string& folder);

} // namespace hostapp
