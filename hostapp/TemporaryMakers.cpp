/*
 * Reads and makes temporary file names that record the process that made them, and limits how
 * often a folder is swept. TemporaryFileName prints six dash-separated fields, and
 * MakerOfTemporary splits and parses the same fields back, so a name it made reads back to its
 * maker. RemoveDeadTemporariesNowAndThen keeps a process-wide map from folder to last sweep time
 * under a mutex and runs the sweep itself outside the lock.
 */
#include "hostapp/TemporaryMakers.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <unordered_map>

namespace hostapp {

namespace {

constexpr std::string_view kTmpPrefix = ".trassant-", kTmpSuffix = ".tmp";

// Accepts only lowercase digits, as %x prints them; with at most 16 digits the value fits 64 bits.
// For example, "1f" gives 31.
bool ParseHex(std::string_view text, std::size_t maxDigits, std::uint64_t& out) {
    if (text.empty() || text.size() > maxDigits) return false;
    out = 0;
    for (const char c : text) {
        if (c >= '0' && c <= '9')
            out = out << 4 | static_cast<std::uint64_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            out = out << 4 | static_cast<std::uint64_t>(c - 'a' + 10);
        else
            return false;
    }
    return true;
}

bool ParseDecimal(std::string_view text, std::uint64_t& out) {
    // Nineteen digits stay below 2^64 (at most 10^19 - 1), so the sum never overflows.
    if (text.empty() || text.size() > 19) return false;
    out = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

} // namespace

void RemoveDeadTemporariesNowAndThen(const std::string& folder) {
    static std::mutex m;
    static std::unordered_map<std::string, std::chrono::steady_clock::time_point> looked;
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(m);
        const auto it = looked.find(folder);
        // Folders are keyed by the string as given, so "dir" and "dir/" are separate entries, each
        // swept at most once per ten minutes.
        if (it != looked.end() && now - it->second < std::chrono::minutes(10)) return;
        // Clearing bounds the map; each folder is then swept again on its next call.
        if (looked.size() > 1000) looked.clear();
        looked[folder] = now;
    }
    // The time is recorded before the sweep, so a second caller for the same folder returns at
    // once instead of sweeping alongside.
    RemoveDeadTemporaries(folder);
}

std::string TemporaryFileName(const TemporaryMaker& m, std::uint64_t random) {
    char name[160];
    // Machine, boot and random are fixed-width hex, pid is signed decimal and started is unsigned
    // decimal, matching what the parser expects.
    std::snprintf(name, sizeof name, ".trassant-%08x-%016llx-%llx-%lld-%llu-%016llx.tmp",
                  static_cast<unsigned>(m.machine), static_cast<unsigned long long>(m.boot),
                  static_cast<unsigned long long>(m.pidNamespace),
                  static_cast<long long>(m.pid), static_cast<unsigned long long>(m.started),
                  static_cast<unsigned long long>(random));
    return name;
}

std::optional<TemporaryMaker> MakerOfTemporary(std::string_view name) {
    if (name.size() <= kTmpPrefix.size() + kTmpSuffix.size() ||
        name.substr(0, kTmpPrefix.size()) != kTmpPrefix ||
        name.substr(name.size() - kTmpSuffix.size()) != kTmpSuffix)
        return std::nullopt;
    name = name.substr(kTmpPrefix.size(), name.size() - kTmpPrefix.size() - kTmpSuffix.size());
    std::string_view fields[6];
    for (int f = 0; f < 6; ++f) {
        const std::size_t dash = name.find('-');
        // Fields 0 to 4 must each be followed by a dash and the sixth must have none, so the name
        // has exactly five dashes; a negative pid adds a sixth and is refused.
        if ((f < 5) == (dash == std::string_view::npos)) return std::nullopt;
        fields[f] = name.substr(0, dash);
        name = dash == std::string_view::npos ? std::string_view() : name.substr(dash + 1);
    }
    TemporaryMaker m;
    std::uint64_t machine, pid, random;
    // Widths are checked exactly for the fixed-width fields. A pid of 0 or above INT32_MAX is
    // refused.
    if (fields[0].size() != 8 || !ParseHex(fields[0], 8, machine) ||
        fields[1].size() != 16 || !ParseHex(fields[1], 16, m.boot) ||
        !ParseHex(fields[2], 16, m.pidNamespace) || !ParseDecimal(fields[3], pid) ||
        !ParseDecimal(fields[4], m.started) || fields[5].size() != 16 ||
        !ParseHex(fields[5], 16, random) || pid == 0 || pid > INT32_MAX)
        return std::nullopt;
    m.machine = static_cast<std::uint32_t>(machine);
    m.pid = static_cast<std::int64_t>(pid);
    return m;
}

} // namespace hostapp
