#include "hostapp/TrackWriters.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "hostapp/TimeText.h"
#include "platform/com/HResult.h"

namespace hostapp {

namespace {

void AppendFixed(std::string& out, double v, int precision) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
    out.append(buf, r.ptr);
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
    std::string out(s);
    for (char& c : out)
        if (c == ',' || c == '\n' || c == '\r') c = ' ';
    return out;
}

} // namespace

TrackFormat FormatOfFileName(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = base.find_last_of('.');
    if (dot == std::string_view::npos) return TrackFormat::Unknown;
    std::string ext(base.substr(dot + 1));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (ext == "plt") return TrackFormat::Plt;
    if (ext == "kml") return TrackFormat::Kml;
    return TrackFormat::Unknown;
}

std::string PltText(const TrackInfo& info, const Position* p, std::size_t n) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::string out;
    out.reserve(200 + n * 64);
    out += "OziExplorer Track Point File Version 2.1\r\n"
           "WGS 84\r\n"
           "Altitude is in Feet\r\n"
           "Reserved 3\r\n";
    // width 2, colour, name, skip 0, type 0 (normal), fill 2, background colour
    out += "0,2,255," + PltField(info.name) + ",0,0,2,8421376\r\n";
    AppendInt(out, static_cast<long long>(n));
    out += "\r\n";
    for (std::size_t i = 0; i < n; ++i) {
        AppendFixed(out, p[i].latitude, 6);
        out += ',';
        AppendFixed(out, p[i].longitude, 6);
        out += i == 0 ? ",1," : ",0,";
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
    }
    return out;
}

std::string XmlEscaped(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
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

std::string KmlText(const TrackInfo& info, const Position* p, std::size_t n) {
    const std::string name = XmlEscaped(info.name);
    std::string out;
    out.reserve(600 + n * 90);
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
        out += "<when>";
        out += FormatUtcIso(p[i].time);
        out += "</when>\n";
    }
    for (std::size_t i = 0; i < n; ++i) {
        out += "<gx:coord>";
        AppendFixed(out, p[i].longitude, 6);
        out += ' ';
        AppendFixed(out, p[i].latitude, 6);
        out += ' ';
        AppendFixed(out, std::isnan(p[i].altitude) ? 0.0 : p[i].altitude, 1);
        out += "</gx:coord>\n";
    }
    out += "</gx:Track>\n</Placemark>\n</Document>\n</kml>\n";
    return out;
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
    case EDQUOT:
        return MakeHResult(0x80070070); // disk full
    case ENAMETOOLONG:
        return MakeHResult(0x800700CE); // file name too long
    case ENOMEM:
        return E_OUTOFMEMORY;
    default:
        return E_FAIL;
    }
}

HRESULT WriteFileAtomically(const std::string& path, std::string_view content) {
    static std::atomic<unsigned> counter{0};
    const std::size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    char name[64];
    std::snprintf(name, sizeof name, ".trassant-%ld-%u.tmp", static_cast<long>(::getpid()),
                  counter.fetch_add(1));
    const std::string tmp = (slash == std::string::npos ? std::string() : dir) + name;

    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return HResultFromErrno(errno);
    int err = 0;
    for (std::size_t done = 0; done < content.size() && !err;) {
        const ssize_t w = ::write(fd, content.data() + done, content.size() - done);
        if (w < 0) {
            if (errno != EINTR) err = errno;
        } else {
            done += static_cast<std::size_t>(w);
        }
    }
    if (!err && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (!err && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
    if (err) {
        ::unlink(tmp.c_str());
        return HResultFromErrno(err);
    }
    // The new name must survive a power cut too.
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return S_OK;
}

} // namespace hostapp
