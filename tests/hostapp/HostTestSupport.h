// Small stores, temporary folders and the gpsbabel reader for the host's tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hostapp/FleetStore.h"

namespace hostapp::test {

// A fresh folder under $TMPDIR, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    std::vector<std::string> Names() const; // what the folder holds, sorted

private:
    std::string path_;
};

// Positions from (seconds after t0, speed) pairs; they move north while fast.
std::vector<Position> Track(UtcSeconds t0, const std::vector<std::pair<int, double>>& steps);
// A day with two trips from day (its 0:00 UTC): 08:00-08:30 driving, 08:30-09:00
// standing, 09:00-09:30 driving.
std::vector<Position> TwoTrips(UtcSeconds day);

// `count` points, one every `step` seconds from t0 on, all moving (one long
// trip), wandering over a few kilometres.
std::vector<Position> LongTrack(UtcSeconds t0, int count, int step);

// Two groups ("Автобусы" a.grp with devices 1234 and 42, "Пустая" empty.grp
// without vehicles) and one vehicle in a third group ("Грузовые" c.grp, 777);
// device 1234 gets the given positions.
void MakeSmallStore(const std::string& path, const std::vector<Position>& positions1234);

struct ReadBack {
    bool ok = false;
    std::string error;
    std::vector<UtcSeconds> times; // one per point read back
    std::vector<double> lats, lons;
};
// gpsbabel's reading of a file (the track points of its GPX output).
ReadBack ReadWithGpsbabel(const std::string& path, bool plt);

std::string ReadFile(const std::string& path);
// What a folder holds, sorted.
std::vector<std::string> TempDirNames(const std::string& folder);

// Sets TZ (a POSIX rule such as "MSK-3") for a scope and puts the old value back.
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
