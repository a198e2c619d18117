/*
 * Builds a KML document in one string buffer and hands it to a TextSink in pieces through
 * PassFullChunk, stopping early once the sink takes no more. The track name is escaped once by
 * XmlEscaped and written twice, as the document's and the placemark's name. The points are walked
 * twice: first every <when>, then every <gx:coord>. Both passes skip points with the same IsFix
 * test, so the two lists are equally long and pair up by order. KmlText runs the same writer into
 * a StringSink.
 */
#include "hostapp/KmlWriter.h"

#include "hostapp/TimeText.h"
#include "hostapp/Utf8Text.h"

namespace hostapp {

namespace {

// The format's "no value" texts. Latitude and longitude are finite for every
// fix (IsFix); their "0" is never written but keeps the rule whole.
constexpr std::string_view kKmlNoAltitude = "0";
constexpr std::string_view kNoNumber = "0";

} // namespace

// Escapes the ValidUtf8 result, so the output is valid UTF-8 before any entity is added. The
// reserve is only a lower bound: "a&b" (3 bytes) becomes "a&amp;b" (7).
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
        // Bytes of multi-byte UTF-8 sequences compare as 0x80 or above once cast to unsigned, so
        // they pass through unchanged. Only ASCII control bytes become spaces.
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
    out.reserve(kTextChunk + 512);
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
    // Every time is written before any coordinate because gx:Track holds two parallel lists, not
    // interleaved pairs.
    for (std::size_t i = 0; i < n; ++i) {
        if (!IsFix(p[i])) continue;
        out += "<when>";
        out += FormatUtcIso(p[i].time);
        out += "</when>\n";
        // An early return leaves the closing tags unwritten, but by then the sink has stopped
        // taking text.
        if (!PassFullChunk(sink, out)) return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!IsFix(p[i])) continue;
        out += "<gx:coord>";
        // gx:coord takes longitude first, then latitude, then altitude.
        AppendNumber(out, p[i].longitude, 6, kNoNumber);
        out += ' ';
        AppendNumber(out, p[i].latitude, 6, kNoNumber);
        out += ' ';
        AppendNumber(out, p[i].altitude, 1, kKmlNoAltitude);
        out += "</gx:coord>\n";
        if (!PassFullChunk(sink, out)) return;
    }
    out += "</gx:Track>\n</Placemark>\n</Document>\n</kml>\n";
    // The last piece goes to the sink whatever its size.
    sink.Append(out);
}

std::string KmlText(const TrackInfo& info, const Position* p, std::size_t n) {
    StringSink s;
    WriteKml(s, info, p, n);
    return std::move(s.s);
}

} // namespace hostapp
