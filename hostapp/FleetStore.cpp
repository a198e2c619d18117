/*
 * Keeps a vehicle fleet in an SQLite file with four tables (meta, groups, vehicles, positions).
 * FleetWriter builds a new file: it claims the name exclusively, runs one transaction with
 * journaling off, inserts rows through four prepared statements, and its Commit closes and syncs
 * the file so the caller can rename it into place; any other way out through Abandon deletes the
 * file. FleetStore opens an existing file, can run quick_check, loads groups, vehicles and meta
 * into memory with checks, and checks the column types of positions, so a bad file is refused at
 * open. Positions reads through its own read-only connection, while LastPosition and ContentDigest
 * share db_ under m_.
 */
#include "hostapp/FleetStore.h"

#include "hostapp/HostSystem.h"

#include <sqlite3.h>

#include <cerrno>

#include <cstdio>
#include <cstring>

namespace hostapp {

namespace {

// The positions key (device, time) with WITHOUT ROWID stores each device's points in time order,
// and a second point of one device at the same second is refused by the key, so that insert
// throws. Only altitude may be NULL. groups is quoted because GROUPS is an SQLite keyword.
const char* const kSchema = R"sql(
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE "groups"(
  id INTEGER PRIMARY KEY, ord INTEGER NOT NULL, name TEXT NOT NULL,
  file_name TEXT NOT NULL UNIQUE, address TEXT NOT NULL, contacts TEXT NOT NULL);
CREATE TABLE vehicles(
  device INTEGER PRIMARY KEY, group_id INTEGER NOT NULL REFERENCES "groups"(id),
  ord INTEGER NOT NULL, model TEXT NOT NULL, number TEXT NOT NULL, alias TEXT NOT NULL,
  phone TEXT NOT NULL, route TEXT NOT NULL, drivers TEXT NOT NULL,
  check_points_file TEXT NOT NULL);
CREATE TABLE positions(
  device INTEGER NOT NULL, time INTEGER NOT NULL, latitude REAL NOT NULL,
  longitude REAL NOT NULL, speed REAL NOT NULL, course REAL NOT NULL, altitude REAL,
  PRIMARY KEY(device, time)) WITHOUT ROWID;
)sql";

// db is null only when opening could not even allocate a handle, so the no-memory text stands in
// for sqlite3_errmsg.
[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
    throw StoreError(what + ": " + (db ? sqlite3_errmsg(db) : "нет памяти"));
}

void Exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "?";
        sqlite3_free(err);
        throw StoreError(msg);
    }
}

// Length -1 reads to the terminator; SQLITE_PREPARE_PERSISTENT suits the writer's statements,
// which run once per row.
sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
        Fail(db, "SQL");
    return st;
}

// Finalizes in its destructor, so a throw from inside a read loop releases the statement; copying
// is deleted so no statement is finalized twice.
struct Stmt {
    sqlite3_stmt* s;
    Stmt(sqlite3* db, const char* sql) : s(Prepare(db, sql)) {}
    ~Stmt() { sqlite3_finalize(s); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
};

// SQLITE_TRANSIENT makes SQLite copy the text at bind time, so the string need not outlive the
// call.
void BindText(sqlite3_stmt* st, int i, const std::string& s) {
    sqlite3_bind_text(st, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// An SQL NULL gives an empty string; column_bytes is asked after column_text so the length matches
// the converted text.
std::string ColText(sqlite3_stmt* st, int i) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st, i)))
             : std::string();
}

// The reset comes before the check, so the statement is ready to be bound again even when this
// throws; each Add rebinds every parameter.
void Step(sqlite3* db, sqlite3_stmt* st) {
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) Fail(db, "запись");
}

// first is the offset of the time column: ContentDigest passes 1 because its query leads with
// device. A NULL altitude, which AddPosition writes for a NaN one, reads back as kNoAltitude.
Position ReadPosition(sqlite3_stmt* st, int first) {
    Position p;
    p.time = sqlite3_column_int64(st, first);
    p.latitude = sqlite3_column_double(st, first + 1);
    p.longitude = sqlite3_column_double(st, first + 2);
    p.speed = sqlite3_column_double(st, first + 3);
    p.course = sqlite3_column_double(st, first + 4);
    p.altitude = sqlite3_column_type(st, first + 5) == SQLITE_NULL
                     ? kNoAltitude
                     : sqlite3_column_double(st, first + 5);
    return p;
}

// FNV-1a, 64 bits: small and fixed, so the digest is the same everywhere.
struct Digest {
    // FNV-1a offset basis; each byte is xored in and then multiplied by the FNV prime.
    std::uint64_t h = 14695981039346656037ull;
    void Add(const void* data, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i)
            h = (h ^ p[i]) * 1099511628211ull;
    }
    // Hashing the terminator keeps "ab" then "c" apart from "a" then "bc".
    void Add(const std::string& s) { Add(s.data(), s.size() + 1); } // with its terminator
    // Bytes go in low byte first whatever the machine's order: 1 hashes as 01 followed by seven
    // zero bytes.
    void Add(std::int64_t v) {
        unsigned char b[8];
        for (int i = 0; i < 8; ++i)
            b[i] = static_cast<unsigned char>(std::uint64_t(v) >> (8 * i));
        Add(b, 8);
    }
    // Values are stored rounded to a millionth; their rounded form is what counts.
    void Add(double v) {
        // For example 55.7510004 is hashed as "55.751000", so differences below half a millionth
        // leave the digest unchanged.
        char buf[48];
        std::snprintf(buf, sizeof buf, "%.6f", v);
        Add(std::string(buf));
    }
};

// Where a row is, for the messages of a refused store: "таблица vehicles,
// device = 42".
std::string RowText(const char* table, const char* key, sqlite3_stmt* st, int col) {
    // column_text turns an integer key into its decimal text; a NULL key is shown as the word
    // NULL.
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
    return std::string("таблица ") + table + ", " + key + " = " + (t ? t : "NULL");
}

// Checks the storage class: the text "42" in an integer column fails here although column_int64
// would read it as 42.
bool IsInteger(sqlite3_stmt* st, int col) {
    return sqlite3_column_type(st, col) == SQLITE_INTEGER;
}

} // namespace

// A row is a fix when latitude, longitude, speed and course are finite, altitude is anything but
// infinite, coordinates are in range and the time falls in years 1 to 9999; readers skip other
// rows instead of refusing the file.
bool IsFix(const Position& p) {
    constexpr UtcSeconds kFirst = -62135596800; // 0001-01-01T00:00:00Z
    constexpr UtcSeconds kLast = 253402300799;  // 9999-12-31T23:59:59Z
    return std::isfinite(p.latitude) && std::isfinite(p.longitude) && std::isfinite(p.speed) &&
           std::isfinite(p.course) && !std::isinf(p.altitude) && p.latitude >= -90 &&
           p.latitude <= 90 && p.longitude >= -180 && p.longitude <= 180 && p.time >= kFirst &&
           p.time <= kLast;
}

// ---- FleetWriter ----

FleetWriter::FleetWriter(const std::string& path) : path_(path) {
    // Claim the name first: a writer never opens, and never removes, a file it
    // did not make.
    const int fd = sys::CreateExclusive(path, 0644);
    // A name that already exists fails here, so an existing file is never touched.
    if (fd < 0) throw StoreError("не удалось создать " + path + ": " + std::strerror(errno));
    // Only the empty file is kept; SQLite treats a zero-length file as a new database.
    sys::CloseFile(fd);
    if (sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXRESCODE,
                        nullptr) != SQLITE_OK) {
        // The message is taken before the handle is closed, and the empty file made above is
        // removed.
        std::string msg = db_ ? sqlite3_errmsg(db_) : "нет памяти";
        sqlite3_close(db_);
        db_ = nullptr;
        sys::RemoveFile(path);
        throw StoreError("не удалось создать " + path + ": " + msg);
    }
    // Any throw from here goes through Abandon, which finalizes what was prepared so far and, with
    // committed_ still false, deletes the file.
    try {
        // Nothing is worth keeping until the commit: the caller renames the
        // finished file into place, so a rollback journal only costs time.
        Exec(db_, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
        // BEGIN precedes the schema, so tables and every row land in one transaction ended only by
        // Commit.
        Exec(db_, "BEGIN");
        Exec(db_, kSchema);
        // id is left out, so the INTEGER PRIMARY KEY takes the new rowid; ord keeps the order of
        // AddGroup calls for the readers' ORDER BY ord.
        group_ = Prepare(db_, "INSERT INTO \"groups\"(ord,name,file_name,address,contacts) "
                              "VALUES(?,?,?,?,?)");
        vehicle_ = Prepare(db_, "INSERT INTO vehicles(device,group_id,ord,model,number,alias,"
                                "phone,route,drivers,check_points_file) "
                                "VALUES(?,?,?,?,?,?,?,?,?,?)");
        position_ = Prepare(db_, "INSERT INTO positions(device,time,latitude,longitude,speed,"
                                 "course,altitude) VALUES(?,?,?,?,?,?,?)");
        // Setting a key twice keeps the last value.
        meta_ = Prepare(db_, "INSERT OR REPLACE INTO meta(key,value) VALUES(?,?)");
    } catch (...) {
        Abandon();
        throw;
    }
}

FleetWriter::~FleetWriter() {
    Abandon();
}

// Runs from a failed constructor and from the destructor; nulling every handle makes a second run
// do nothing, and after Commit db_ is already null, so the finished file stays.
void FleetWriter::Abandon() {
    sqlite3_finalize(group_);
    sqlite3_finalize(vehicle_);
    sqlite3_finalize(position_);
    sqlite3_finalize(meta_);
    group_ = vehicle_ = position_ = meta_ = nullptr;
    if (db_) {
        sqlite3_close(db_);
        db_ = nullptr;
        if (!committed_) sys::RemoveFile(path_);
    }
}

std::int64_t FleetWriter::AddGroup(const Group& g) {
    // Pre-increment: the first group gets ord 1.
    sqlite3_bind_int64(group_, 1, ++groupOrder_);
    BindText(group_, 2, g.name);
    BindText(group_, 3, g.fileName);
    BindText(group_, 4, g.address);
    BindText(group_, 5, g.contacts);
    Step(db_, group_);
    // The rowid just assigned is the group's id, which callers put into Vehicle::groupId.
    return sqlite3_last_insert_rowid(db_);
}

void FleetWriter::AddVehicle(const Vehicle& v) {
    sqlite3_bind_int64(vehicle_, 1, v.device);
    sqlite3_bind_int64(vehicle_, 2, v.groupId);
    // device is the primary key, so a second vehicle with the same device fails in Step and
    // throws.
    sqlite3_bind_int64(vehicle_, 3, ++vehicleOrder_);
    BindText(vehicle_, 4, v.model);
    BindText(vehicle_, 5, v.number);
    BindText(vehicle_, 6, v.alias);
    BindText(vehicle_, 7, v.phone);
    BindText(vehicle_, 8, v.route);
    BindText(vehicle_, 9, v.drivers);
    BindText(vehicle_, 10, v.checkPointsFile);
    Step(db_, vehicle_);
}

void FleetWriter::AddPosition(std::int32_t device, const Position& p) {
    sqlite3_bind_int64(position_, 1, device);
    sqlite3_bind_int64(position_, 2, p.time);
    sqlite3_bind_double(position_, 3, p.latitude);
    sqlite3_bind_double(position_, 4, p.longitude);
    sqlite3_bind_double(position_, 5, p.speed);
    sqlite3_bind_double(position_, 6, p.course);
    // NaN is stored as NULL, which ReadPosition turns back into kNoAltitude.
    if (std::isnan(p.altitude))
        sqlite3_bind_null(position_, 7);
    else
        sqlite3_bind_double(position_, 7, p.altitude);
    Step(db_, position_);
}

void FleetWriter::SetMeta(const std::string& key, const std::string& value) {
    BindText(meta_, 1, key);
    BindText(meta_, 2, value);
    Step(db_, meta_);
}

void FleetWriter::Commit() {
    // If COMMIT throws, the statements stay live and the destructor's Abandon finalizes them and
    // deletes the file.
    Exec(db_, "COMMIT");
    // Statements are finalized before closing, since sqlite3_close answers SQLITE_BUSY while any
    // remain.
    sqlite3_finalize(group_);
    sqlite3_finalize(vehicle_);
    sqlite3_finalize(position_);
    sqlite3_finalize(meta_);
    group_ = vehicle_ = position_ = meta_ = nullptr;
    // The file is renamed into place next: it must be on disk first.
    Exec(db_, "PRAGMA synchronous=FULL; PRAGMA journal_mode=DELETE;");
    // A failed close deletes the file and leaves committed_ false.
    const int rc = sqlite3_close(db_);
    db_ = nullptr;
    if (rc != SQLITE_OK) {
        sys::RemoveFile(path_);
        throw StoreError("не удалось закрыть " + path_);
    }
    // Flushes the file so the rename that follows publishes complete content.
    sys::SyncPath(path_);
    // Set last: only a file that got this far survives the destructor.
    committed_ = true;
}

// ---- FleetStore ----

FleetStore::FleetStore(const std::string& path, bool checkWhole) : path_(path) {
    // Without SQLITE_OPEN_CREATE a missing file fails here instead of becoming an empty database.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_EXRESCODE,
                        nullptr) != SQLITE_OK) {
        std::string msg = db_ ? sqlite3_errmsg(db_) : "нет памяти";
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreError("не удалось открыть базу " + path + ": " + msg);
    }
    try {
        // Waits up to five seconds on another connection's lock before failing with SQLITE_BUSY.
        sqlite3_busy_timeout(db_, 5000);
        if (checkWhole) {
            // quick_check answers one row "ok" when it finds nothing; otherwise the first row
            // holds the first problem, and a failed step puts the error message in the verdict,
            // which also fails.
            Stmt st(db_, "PRAGMA quick_check");
            const int rc = sqlite3_step(st.s);
            const std::string verdict = rc == SQLITE_ROW ? ColText(st.s, 0) : sqlite3_errmsg(db_);
            if (verdict != "ok") throw StoreError("файл повреждён (" + verdict + ")");
        }
        {
            // Groups come back in the order they were written; id breaks ties of ord.
            Stmt st(db_,
                    "SELECT id,name,file_name,address,contacts FROM \"groups\" ORDER BY ord,id");
            int rc;
            while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
                const std::string where = RowText("groups", "id", st.s, 0);
                // An id stored as text or a real would be read as some other number.
                if (!IsInteger(st.s, 0)) throw StoreError(where + ": id не целое число");
                Group g{sqlite3_column_int64(st.s, 0), ColText(st.s, 1), ColText(st.s, 2),
                        ColText(st.s, 3), ColText(st.s, 4)};
                // The module finds a group again by its file name: an empty or
                // shared one would make vehicles unreachable.
                if (g.fileName.empty()) throw StoreError(where + ": пустое имя файла группы");
                // Each group is compared with those loaded before it, so the later of two sharing
                // a file name is the one reported.
                for (const Group& other : groups_)
                    if (other.fileName == g.fileName)
                        throw StoreError(where + ": имя файла группы \"" + g.fileName +
                                         "\" уже есть у группы id = " + std::to_string(other.id));
                groups_.push_back(std::move(g));
            }
            // The loop ends with SQLITE_DONE on success; any other code is a read error.
            if (rc != SQLITE_DONE) Fail(db_, "чтение групп");
        }
        // groupVehicles_ runs parallel to groups_: for each group, the indexes into vehicles_ of
        // its vehicles in vehicle order.
        groupVehicles_.resize(groups_.size());
        {
            Stmt st(db_, "SELECT device,group_id,model,number,alias,phone,route,drivers,"
                         "check_points_file FROM vehicles ORDER BY ord,device");
            int rc;
            while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
                const std::string where = RowText("vehicles", "device", st.s, 0);
                if (!IsInteger(st.s, 0))
                    throw StoreError(where + ": номер устройства не целое число");
                const std::int64_t device = sqlite3_column_int64(st.s, 0);
                // The interface carries a device as a 32-bit long.
                if (device < INT32_MIN || device > INT32_MAX)
                    throw StoreError(where + ": номер устройства не умещается в 32 бита");
                if (!IsInteger(st.s, 1)) throw StoreError(where + ": group_id не целое число");
                Vehicle v;
                v.device = static_cast<std::int32_t>(device);
                v.groupId = sqlite3_column_int64(st.s, 1);
                v.model = ColText(st.s, 2);
                v.number = ColText(st.s, 3);
                v.alias = ColText(st.s, 4);
                v.phone = ColText(st.s, 5);
                v.route = ColText(st.s, 6);
                v.drivers = ColText(st.s, 7);
                v.checkPointsFile = ColText(st.s, 8);
                // A vehicle whose group_id matches no group is kept in vehicles_ but listed under
                // no group.
                for (std::size_t g = 0; g < groups_.size(); ++g)
                    if (groups_[g].id == v.groupId) groupVehicles_[g].push_back(vehicles_.size());
                vehicles_.push_back(std::move(v));
            }
            if (rc != SQLITE_DONE) Fail(db_, "чтение машин");
        }
        {
            Stmt st(db_, "SELECT key,value FROM meta");
            while (sqlite3_step(st.s) == SQLITE_ROW)
                meta_.emplace_back(ColText(st.s, 0), ColText(st.s, 1));
        }
        // The positions table must be there, of the right shape and with numbers
        // where numbers belong (SQLite would read a text as 0, a point in the
        // Gulf of Guinea): found now, not at the first computation.
        Stmt bad(db_, "SELECT device,time FROM positions WHERE typeof(device)<>'integer' OR "
                      "typeof(time)<>'integer' OR typeof(latitude) NOT IN('integer','real') OR "
                      "typeof(longitude) NOT IN('integer','real') OR "
                      "typeof(speed) NOT IN('integer','real') OR "
                      "typeof(course) NOT IN('integer','real') OR "
                      "typeof(altitude) NOT IN('integer','real','null') LIMIT 1");
        // One bad row is enough; a missing table or column already made Prepare throw.
        const int rc = sqlite3_step(bad.s);
        if (rc == SQLITE_ROW) {
            const auto* d = reinterpret_cast<const char*>(sqlite3_column_text(bad.s, 0));
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(bad.s, 1));
            throw StoreError(std::string("таблица positions, device = ") + (d ? d : "NULL") +
                             ", time = " + (t ? t : "NULL") + ": не число в числовом столбце");
        }
        if (rc != SQLITE_DONE) Fail(db_, "чтение координат");
    } catch (const StoreError& e) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreError("база " + path + " не подходит как база парка: " + e.what());
    }
}

FleetStore::~FleetStore() {
    sqlite3_close(db_);
}

// First match in the loaded pairs.
std::optional<std::string> FleetStore::Meta(const std::string& key) const {
    for (const auto& [k, v] : meta_)
        if (k == key) return v;
    return std::nullopt;
}

std::vector<Position> FleetStore::Positions(std::int32_t device, UtcSeconds begin, UtcSeconds end,
                                            const std::function<bool()>& cancelled) {
    // A connection of the read's own: one client's long read holds up neither
    // another client's computation nor the reads of a vehicle's last position.
    sqlite3* db = nullptr;
    // SQLITE_OPEN_NOMUTEX suits a connection used only by this call.
    if (sqlite3_open_v2(path_.c_str(), &db,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
                        nullptr) != SQLITE_OK) {
        const std::string msg = db ? sqlite3_errmsg(db) : "нет памяти";
        sqlite3_close(db);
        throw StoreError("чтение координат: " + msg);
    }
    // Closes the connection on every way out: normal return, cancellation and Fail's throw.
    struct Closer {
        sqlite3* db;
        ~Closer() { sqlite3_close(db); }
    } closer{db};
    sqlite3_busy_timeout(db, 5000);
    std::vector<Position> out;
    // The count first, through the same key: the vector is made once at its
    // size instead of growing to twice it on the way.
    {
        Stmt count(db, "SELECT count(*) FROM positions WHERE device=? AND time>=? AND time<?");
        sqlite3_bind_int64(count.s, 1, device);
        sqlite3_bind_int64(count.s, 2, begin);
        sqlite3_bind_int64(count.s, 3, end);
        if (sqlite3_step(count.s) != SQLITE_ROW) Fail(db, "чтение координат");
        // Rows that fail IsFix are skipped below, so the result may end shorter than reserved.
        out.reserve(static_cast<std::size_t>(sqlite3_column_int64(count.s, 0)));
    }
    Stmt st(db, "SELECT time,latitude,longitude,speed,course,altitude FROM positions "
                "WHERE device=? AND time>=? AND time<? ORDER BY time");
    sqlite3_bind_int64(st.s, 1, device);
    sqlite3_bind_int64(st.s, 2, begin);
    sqlite3_bind_int64(st.s, 3, end);
    int rc;
    // begin is inclusive and end exclusive: begin = day start and end = day start + 86400 gets
    // exactly one day.
    for (std::size_t row = 0; (rc = sqlite3_step(st.s)) == SQLITE_ROW; ++row) {
        // Checked on rows 0, 4096, 8192 and so on; a cancelled read returns an empty vector, never
        // part of the track.
        if (row % 4096 == 0 && cancelled && cancelled()) return {};
        const Position p = ReadPosition(st.s, 0);
        if (IsFix(p)) out.push_back(p);
    }
    if (rc != SQLITE_DONE) Fail(db, "чтение координат");
    return out;
}

// The shared db_ is used, so m_ keeps this and ContentDigest apart. notAfter is inclusive; rows
// are walked newest first and the first fix is returned, passing over broken rows.
std::optional<Position> FleetStore::LastPosition(std::int32_t device, UtcSeconds notAfter) {
    std::lock_guard lock(m_);
    Stmt st(db_, "SELECT time,latitude,longitude,speed,course,altitude FROM positions "
                 "WHERE device=? AND time<=? ORDER BY time DESC");
    sqlite3_bind_int64(st.s, 1, device);
    sqlite3_bind_int64(st.s, 2, notAfter);
    int rc;
    while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
        const Position p = ReadPosition(st.s, 0);
        if (IsFix(p)) return p;
    }
    if (rc != SQLITE_DONE) Fail(db_, "чтение координат");
    return std::nullopt;
}

// Ids and ord values are not hashed, only content in load order, so a file rebuilt with other ids
// but the same content and order gives the same digest.
std::uint64_t FleetStore::ContentDigest() {
    std::lock_guard lock(m_);
    Digest d;
    for (const auto& g : groups_) {
        d.Add(g.name), d.Add(g.fileName), d.Add(g.address), d.Add(g.contacts);
        // &g - groups_.data() is the current group's index, which picks its list in
        // groupVehicles_.
        for (std::size_t vi : groupVehicles_[&g - groups_.data()]) {
            const Vehicle& v = vehicles_[vi];
            d.Add(std::int64_t(v.device));
            for (const auto* s : {&v.model, &v.number, &v.alias, &v.phone, &v.route, &v.drivers,
                                  &v.checkPointsFile})
                d.Add(*s);
        }
    }
    Stmt st(db_, "SELECT device,time,latitude,longitude,speed,course,altitude FROM positions "
                 "ORDER BY device,time");
    while (sqlite3_step(st.s) == SQLITE_ROW) {
        // Every stored row is hashed, fix or not; an absent altitude goes in as "-", which %.6f
        // never prints.
        d.Add(std::int64_t(sqlite3_column_int64(st.s, 0)));
        const Position p = ReadPosition(st.s, 1);
        d.Add(std::int64_t(p.time));
        d.Add(p.latitude), d.Add(p.longitude), d.Add(p.speed), d.Add(p.course);
        if (std::isnan(p.altitude))
            d.Add(std::string("-"));
        else
            d.Add(p.altitude);
    }
    // The digest is the final FNV state.
    return d.h;
}

} // namespace hostapp
