#include "hostapp/PltWriter.h"

#include <charconv>
#include <cstdint>

#include "hostapp/TimeText.h"
#include "hostapp/Utf8Text.h"

namespace hostapp {

namespace {

// The format's "no value" texts. Latitude, longitude and time are finite for
// every fix (IsFix); their "0" is never written but keeps the rule whole.
constexpr std::string_view kPltNoAltitude = "-777";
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

} // namespace

void WritePlt(TextSink& sink, const TrackInfo& info, const Position* p, std::size_t n) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::size_t fixes = 0;
    for (std::size_t i = 0; i < n; ++i)
        fixes += IsFix(p[i]);
    std::string out;
    out.reserve(kTextChunk + 512);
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
        if (!PassFullChunk(sink, out)) return;
    }
    sink.Append(out);
}

std::string PltText(const TrackInfo& info, const Position* p, std::size_t n) {
    StringSink s;
    WritePlt(s, info, p, n);
    return std::move(s.s);
}

} // namespace hostapp
