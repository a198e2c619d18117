#include "hostapp/TrackWriters.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "hostapp/HostSystem.h"
#include "hostapp/TimeText.h"
#include "hostapp/Utf8Text.h"
#include "platform/com/HResult.h"

namespace hostapp {

namespace {

// Big enough for any finite double in fixed notation; a failure is still
// checked, so nothing unformatted ever reaches a file.
void AppendFixed(std::string& out, double v, int precision) {
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
    if (r.ec == std::errc())
        out.append(buf, r.ptr);
    else
        out += '0';
}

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
        AppendFixed(out, p[i].latitude, 6);
        out += ',';
        AppendFixed(out, p[i].longitude, 6);
        out += first ? ",1," : ",0,";
        first = false;
        if (std::isnan(p[i].altitude))
            out += "-777";
        else
            AppendFixed(out, p[i].altitude / 0.3048, 1);
        out += ',';
        AppendFixed(out, UtcToDateTime(p[i].time), 7);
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
        if (out.size() >= kChunk) sink.Append(out), out.clear();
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
        if (out.size() >= kChunk) sink.Append(out), out.clear();
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!IsFix(p[i])) continue;
        out += "<gx:coord>";
        AppendFixed(out, p[i].longitude, 6);
        out += ' ';
        AppendFixed(out, p[i].latitude, 6);
        out += ' ';
        AppendFixed(out, std::isnan(p[i].altitude) ? 0.0 : p[i].altitude, 1);
        out += "</gx:coord>\n";
        if (out.size() >= kChunk) sink.Append(out), out.clear();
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
    default:
        return E_FAIL;
    }
}

namespace {

// ".trassant-" and 16 hex digits from the system's random source: another
// user of the folder cannot plant a file under the name the host will use.
std::string TemporaryName() {
    const std::uint64_t r = sys::RandomBits();
    char name[40];
    std::snprintf(name, sizeof name, ".trassant-%016llx.tmp", static_cast<unsigned long long>(r));
    return name;
}

} // namespace

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)) {
    const std::size_t slash = sys::LastDelim(path_);
    const std::string dir = slash == std::string::npos ? std::string() : path_.substr(0, slash + 1);
    for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
        tmp_ = dir + TemporaryName();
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
    if (err_) return;
    buf_.append(text);
    if (buf_.size() >= kChunk) Flush();
}

HRESULT AtomicFile::Commit() {
    if (!err_) Flush();
    if (!err_ && sys::SyncFile(fd_) != 0) err_ = errno;
    if (fd_ >= 0 && sys::CloseFile(fd_) != 0 && !err_) err_ = errno;
    fd_ = -1;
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
                       const Position* points, std::size_t count) {
    AtomicFile f(path);
    if (format == TrackFormat::Plt)
        WritePlt(f, info, points, count);
    else if (format == TrackFormat::Kml)
        WriteKml(f, info, points, count);
    else
        return E_INVALIDARG;
    return f.Commit();
}

} // namespace hostapp
