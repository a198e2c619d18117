#include "hostapp/TrackWriters.h"

#include <atomic>
#include <chrono>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <unordered_map>

#include "hostapp/HostSystem.h"
#include "hostapp/TimeText.h"
#include "hostapp/Utf8Text.h"
#include "platform/com/HResult.h"

namespace hostapp {

namespace {

// Every number a writer writes goes through here. One that is not finite is
// written as `none`, the format's "no value" for it: a conversion that
// overflows (6e307 m in feet) must not put "inf" into a file that a reader
// takes for a number. The buffer holds any finite double in fixed notation; a
// failure is still checked, so nothing unformatted ever reaches a file.
void AppendNumber(std::string& out, double v, int precision, std::string_view none) {
    if (!std::isfinite(v)) {
        out += none;
        return;
    }
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
    if (r.ec == std::errc())
        out.append(buf, r.ptr);
    else
        out += none;
}

// The formats' "no value" texts. Latitude, longitude and time are finite for
// every fix (IsFix); their "0" is never written but keeps the rule whole.
constexpr std::string_view kPltNoAltitude = "-777";
constexpr std::string_view kKmlNoAltitude = "0";
constexpr std::string_view kNoNumber = "0";

void AppendInt(std::string& out, long long v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void Append2(std::string& out, int v) {
    out.push_back(static_cast<char>('0' + v / 10 % 10));
    out.push_back(static_cast<char>('0' + v % 10));
}

// A PLT field is comma separated and one line: neither may appear in it.
std::string PltField(std::string_view s) {
    std::string out = ValidUtf8(s);
    for (char& c : out)
        if (c == ',' || c == '\n' || c == '\r') c = ' ';
    return out;
}

// Text is handed to the sink in pieces of about this size.
constexpr std::size_t kChunk = 1 << 16;

class StringSink final : public TextSink {
public:
    void Append(std::string_view text) override { s.append(text); }
    std::string s;
};

} // namespace

TrackFormat FormatOfFileName(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = base.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) return TrackFormat::Unknown;
    std::string ext(base.substr(dot + 1));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (ext == "plt") return TrackFormat::Plt;
    if (ext == "kml") return TrackFormat::Kml;
    return TrackFormat::Unknown;
}

void WritePlt(TextSink& sink, const TrackInfo& info, const Position* p, std::size_t n) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::size_t fixes = 0;
    for (std::size_t i = 0; i < n; ++i)
        fixes += IsFix(p[i]);
    std::string out;
    out.reserve(kChunk + 512);
    out += "OziExplorer Track Point File Version 2.1\r\n"
           "WGS 84\r\n"
           "Altitude is in Feet\r\n"
           "Reserved 3\r\n";
    // width 2, colour, name, skip 0, type 0 (normal), fill 2, background colour
    out += "0,2,255," + PltField(info.name) + ",0,0,2,8421376\r\n";
    AppendInt(out, static_cast<long long>(fixes));
    out += "\r\n";
    bool first = true;
    for (std::size_t i = 0; i < n; ++i) {
        if (!IsFix(p[i])) continue;
        AppendNumber(out, p[i].latitude, 6, kNoNumber);
        out += ',';
        AppendNumber(out, p[i].longitude, 6, kNoNumber);
        out += first ? ",1," : ",0,";
        first = false;
        // An unknown altitude is NaN, and stays not finite in feet.
        AppendNumber(out, p[i].altitude / 0.3048, 1, kPltNoAltitude);
        out += ',';
        AppendNumber(out, UtcToDateTime(p[i].time), 7, kNoNumber);
        std::int64_t days = p[i].time / 86400, sec = p[i].time % 86400;
        if (sec < 0) sec += 86400, --days;
        int y, m, d;
        CivilFromDays(days, y, m, d);
        out += ',';
        Append2(out, d);
        out += '-';
        out += kMonths[m - 1];
        out += '-';
        Append2(out, y % 100);
        out += ',';
        Append2(out, static_cast<int>(sec / 3600));
        out += ':';
        Append2(out, static_cast<int>(sec / 60 % 60));
        out += ':';
        Append2(out, static_cast<int>(sec % 60));
        out += "\r\n";
        if (out.size() >= kChunk) {
            sink.Append(out), out.clear();
            if (sink.Stopped()) return;
        }
    }
    sink.Append(out);
}

std::string PltText(const TrackInfo& info, const Position* p, std::size_t n) {
    StringSink s;
    WritePlt(s, info, p, n);
    return std::move(s.s);
}

std::string XmlEscaped(std::string_view text) {
    const std::string valid = ValidUtf8(text);
    std::string out;
    out.reserve(valid.size());
    for (char c : valid) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            // Control characters other than tab and line ends are not allowed in XML 1.0.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
                out += ' ';
            else
                out += c;
        }
    }
    return out;
}

void WriteKml(TextSink& sink, const TrackInfo& info, const Position* p, std::size_t n) {
    const std::string name = XmlEscaped(info.name);
    std::string out;
    out.reserve(kChunk + 512);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<kml xmlns=\"http://www.opengis.net/kml/2.2\" "
           "xmlns:gx=\"http://www.google.com/kml/ext/2.2\">\n"
           "<Document>\n<name>";
    out += name;
    out += "</name>\n"
           "<Style id=\"track\"><LineStyle><color>ff0000ff</color><width>3</width></LineStyle>"
           "</Style>\n"
           "<Placemark>\n<name>";
    out += name;
    out += "</name>\n<styleUrl>#track</styleUrl>\n<gx:Track>\n"
           "<altitudeMode>clampToGround</altitudeMode>\n";
    for (std::size_t i = 0; i < n; ++i) {
        if (!IsFix(p[i])) continue;
        out += "<when>";
        out += FormatUtcIso(p[i].time);
        out += "</when>\n";
        if (out.size() >= kChunk) {
            sink.Append(out), out.clear();
            if (sink.Stopped()) return;
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!IsFix(p[i])) continue;
        out += "<gx:coord>";
        AppendNumber(out, p[i].longitude, 6, kNoNumber);
        out += ' ';
        AppendNumber(out, p[i].latitude, 6, kNoNumber);
        out += ' ';
        AppendNumber(out, p[i].altitude, 1, kKmlNoAltitude);
        out += "</gx:coord>\n";
        if (out.size() >= kChunk) {
            sink.Append(out), out.clear();
            if (sink.Stopped()) return;
        }
    }
    out += "</gx:Track>\n</Placemark>\n</Document>\n</kml>\n";
    sink.Append(out);
}

std::string KmlText(const TrackInfo& info, const Position* p, std::size_t n) {
    StringSink s;
    WriteKml(s, info, p, n);
    return std::move(s.s);
}

HRESULT HResultFromErrno(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return MakeHResult(0x80070003); // path not found
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return E_ACCESSDENIED;
    case ENOSPC:
#ifdef EDQUOT // not a code of Windows's C runtime
    case EDQUOT:
#endif
        return MakeHResult(0x80070070); // disk full
    case EFBIG:
        return MakeHResult(0x800700DF); // file too large
    case EIO:
        return MakeHResult(0x8007001D); // write fault
    case EEXIST:
        return MakeHResult(0x800700B7); // already exists
    case ENAMETOOLONG:
        return MakeHResult(0x800700CE); // file name too long
    case ENOMEM:
        return E_OUTOFMEMORY;
    case ECANCELED:
        return E_ABORT;
    default:
        return E_FAIL;
    }
}

namespace {

constexpr std::string_view kTmpPrefix = ".trassant-", kTmpSuffix = ".tmp";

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
    if (text.empty() || text.size() > 19) return false;
    out = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

// The dead hosts' temporaries of a folder are looked for once, when the
// process first writes there, and again after ten minutes: a folder of a
// hundred thousand tracks is not read through for every file.
void RemoveDeadTemporariesNowAndThen(const std::string& folder) {
    static std::mutex m;
    static std::unordered_map<std::string, std::chrono::steady_clock::time_point> looked;
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(m);
        const auto it = looked.find(folder);
        if (it != looked.end() && now - it->second < std::chrono::minutes(10)) return;
        if (looked.size() > 1000) looked.clear();
        looked[folder] = now;
    }
    RemoveDeadTemporaries(folder);

}

} // namespace

std::string TemporaryFileName(const TemporaryMaker& m, std::uint64_t random) {
    char name[160];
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
        if ((f < 5) == (dash == std::string_view::npos)) return std::nullopt;
        fields[f] = name.substr(0, dash);
        name = dash == std::string_view::npos ? std::string_view() : name.substr(dash + 1);
    }
    TemporaryMaker m;
    std::uint64_t machine, pid, random;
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


AtomicFile::AtomicFile(std::string path, const std::atomic<bool>* abandon)
    : path_(std::move(path)), abandon_(abandon) {
    const std::size_t slash = sys::LastDelim(path_);
    const std::string dir = slash == std::string::npos ? std::string() : path_.substr(0, slash + 1);
    RemoveDeadTemporariesNowAndThen(dir);
    TemporaryMaker unknown; // zeros: never taken for a dead host's
    const TemporaryMaker self = ThisProcessAsMaker().value_or(unknown);
    for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
        tmp_ = dir + TemporaryFileName(self, sys::RandomBits());
        fd_ = sys::CreateExclusive(tmp_);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        err_ = errno;
        tmp_.clear();
    }
    buf_.reserve(kChunk * 2);
}

AtomicFile::~AtomicFile() {
    Discard();
}

void AtomicFile::Discard() {
    if (fd_ >= 0) sys::CloseFile(fd_);
    fd_ = -1;
    if (!tmp_.empty()) sys::RemoveFile(tmp_);
    tmp_.clear();
}

void AtomicFile::Flush() {
    for (std::size_t done = 0; done < buf_.size() && !err_;) {
        const long long w = sys::WriteSome(fd_, buf_.data() + done, buf_.size() - done);
        if (w < 0) {
            if (errno != EINTR) err_ = errno;
        } else {
            done += static_cast<std::size_t>(w);
        }
    }
    buf_.clear();
}

void AtomicFile::Append(std::string_view text) {
    if (!err_ && Abandoned()) err_ = ECANCELED;
    if (err_) return;
    buf_.append(text);
    if (buf_.size() >= kChunk) Flush();
}

bool AtomicFile::Stopped() const {
    return err_ != 0 || Abandoned();
}

HRESULT AtomicFile::Commit() {
    if (!err_ && Abandoned()) err_ = ECANCELED;
    if (!err_) Flush();
    if (!err_ && sys::SyncFile(fd_) != 0) err_ = errno;
    if (fd_ >= 0 && sys::CloseFile(fd_) != 0 && !err_) err_ = errno;
    fd_ = -1;
    // The last moment to give up: once renamed, the file is the client's.
    if (!err_ && Abandoned()) err_ = ECANCELED;
    if (!err_ && !sys::RenameReplacing(tmp_, path_)) err_ = errno;
    if (err_) {
        Discard();
        return HResultFromErrno(err_);
    }
    tmp_.clear();
    // The new name must survive a power cut too.
    const std::size_t slash = sys::LastDelim(path_);
    sys::SyncFolder(slash == std::string::npos ? "." : path_.substr(0, slash + 1));
    return S_OK;
}

HRESULT WriteFileAtomically(const std::string& path, std::string_view content) {
    AtomicFile f(path);
    for (std::size_t at = 0; at < content.size(); at += kChunk)
        f.Append(content.substr(at, kChunk));
    return f.Commit();
}

HRESULT WriteTrackFile(const std::string& path, TrackFormat format, const TrackInfo& info,
                       const Position* points, std::size_t count,
                       const std::atomic<bool>* abandon) {
    AtomicFile f(path, abandon);
    if (format == TrackFormat::Plt)
        WritePlt(f, info, points, count);
    else if (format == TrackFormat::Kml)
        WriteKml(f, info, points, count);
    else
        return E_INVALIDARG;
    return f.Commit();
}

} // namespace hostapp
