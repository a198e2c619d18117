// The host's fleet store: one SQLite database with the vehicle groups, the
// vehicles and their recorded positions.
//
// Position times are UTC seconds since 1970 (INTEGER); speeds are km/h, the
// course degrees clockwise from north, altitude metres above sea level or NULL
// when the tracker did not report it. Groups and vehicles are few and read at
// open time; positions are read per vehicle and period through the
// (device, time) key.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "hostapp/TimeText.h"

struct sqlite3;
struct sqlite3_stmt;

namespace hostapp {

class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Group {
    std::int64_t id = 0;
    std::string name, fileName, address, contacts; // UTF-8
};

struct Vehicle {
    std::int32_t device = 0;
    std::int64_t groupId = 0;
    std::string model, number, alias, phone, route, drivers, checkPointsFile; // UTF-8
};

inline constexpr double kNoAltitude = NAN;

struct Position {
    UtcSeconds time = 0;
    double latitude = 0, longitude = 0; // WGS 84 degrees
    double speed = 0;                   // km/h
    double course = 0;                  // degrees
    double altitude = kNoAltitude;      // metres, NaN when unknown
};

// A recorded position that can be a point of a track: latitude -90..90,
// longitude -180..180, every value finite (an unknown altitude is NaN and
// allowed), a time within the years 1..9999. Trackers and imports do record
// garbage; such a position is no fix: it is neither computed nor written.
bool IsFix(const Position& p);

// Writes a new store: one transaction, prepared statements. Commit() makes it
// durable; a writer destroyed without Commit() leaves nothing behind.
class FleetWriter {
public:
    explicit FleetWriter(const std::string& path); // the file must not exist
    ~FleetWriter();
    FleetWriter(const FleetWriter&) = delete;
    FleetWriter& operator=(const FleetWriter&) = delete;

    std::int64_t AddGroup(const Group& g); // groups keep the order of adding
    void AddVehicle(const Vehicle& v);     // vehicles too, within their group
    void AddPosition(std::int32_t device, const Position& p);
    void SetMeta(const std::string& key, const std::string& value);
    void Commit();

private:
    void Abandon();

    sqlite3* db_ = nullptr;
    sqlite3_stmt* group_ = nullptr;
    sqlite3_stmt* vehicle_ = nullptr;
    sqlite3_stmt* position_ = nullptr;
    sqlite3_stmt* meta_ = nullptr;
    std::int64_t groupOrder_ = 0, vehicleOrder_ = 0;
    std::string path_;
    bool committed_ = false;
};

class FleetStore {
public:
    // Opens an existing store; throws StoreError when it is missing, is not
    // one, or holds what the host cannot serve faithfully: a device number
    // outside 32 bits, a group file name that is empty or used twice, text where
    // a number belongs. The message names the row. With checkWhole, every page
    // of the file is read first (SQLite's quick check), so a damaged file is
    // found now rather than by the first computation.
    explicit FleetStore(const std::string& path, bool checkWhole = false);
    ~FleetStore();
    FleetStore(const FleetStore&) = delete;
    FleetStore& operator=(const FleetStore&) = delete;

    const std::vector<Group>& Groups() const { return groups_; }
    // Vehicles of a group, in their order (indices into Vehicles()).
    const std::vector<std::size_t>& GroupVehicles(std::size_t groupIndex) const {
        return groupVehicles_[groupIndex];
    }
    const std::vector<Vehicle>& Vehicles() const { return vehicles_; }
    std::optional<std::string> Meta(const std::string& key) const;

    // The fixes of one device in the half-open period begin <= time < end, by
    // time: consecutive periods (a night's export after the one before) share
    // no point, and a period of 600 seconds of one-second data has 600. Reading stops
    // (and gives nothing) as soon as cancelled() says so; it is asked every few
    // thousand rows.
    std::vector<Position> Positions(std::int32_t device, UtcSeconds begin, UtcSeconds end,
                                    const std::function<bool()>& cancelled = {});
    // The last fix at or before the time, if any.
    std::optional<Position> LastPosition(std::int32_t device, UtcSeconds notAfter);
    // A digest of the whole content (groups, vehicles, positions in key order),
    // the same for the same content on any machine.
    std::uint64_t ContentDigest();

private:
    std::string path_;
    sqlite3* db_ = nullptr;
    std::mutex m_; // one connection, used by the clients' calls (Positions opens its own)
    std::vector<Group> groups_;
    std::vector<Vehicle> vehicles_;
    std::vector<std::vector<std::size_t>> groupVehicles_;
    std::vector<std::pair<std::string, std::string>> meta_;
};

} // namespace hostapp
