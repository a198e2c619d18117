// Temporary folders, time zones and the gpsbabel reader for the host's tests
// (each system's in its own source); the small stores and tracks are in
// HostFixtures.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hostapp/FleetStore.h"
#include "tests/hostapp/HostFixtures.h"

namespace hostapp::test {

// A fresh folder under $TMPDIR, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    // The name joined to the folder with the system's separator.
    std::string File(const std::string& name) const;
    std::vector<std::string> Names() const; // what the folder holds, sorted

private:
    std::string path_;
};

// gpsbabel's reading of a file (the track points of its GPX output).
ReadBack ReadWithGpsbabel(const std::string& path, bool plt);

// What a folder holds, sorted.
std::vector<std::string> TempDirNames(const std::string& folder);

// Sets TZ (a POSIX rule such as "MSK-3") for a scope and puts the old value back.
// Windows has no zone of a program's own: there it checks that the process
// runs in that zone (a fixed offset) and throws when it does not.
class ScopedZone {
public:
    explicit ScopedZone(const char* tz);
    ~ScopedZone();
    ScopedZone(const ScopedZone&) = delete;
    ScopedZone& operator=(const ScopedZone&) = delete;

private:
    std::optional<std::string> old_;
};

} // namespace hostapp::test
