/*
 * Builds the inputs the host's tests share: made-up position sequences, a three-group store
 * written through FleetWriter, and a reader that turns GPX text back into times and coordinates.
 * TwoTrips feeds Track a timed pattern, MakeSmallStore puts one track under device 1234, and
 * PointsOfGpx uses the two helpers to parse what gpsbabel returns.
 */
#include "tests/hostapp/HostFixtures.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "hostapp/TimeText.h"

namespace hostapp::test {

std::vector<Position> Track(UtcSeconds t0, const std::vector<std::pair<int, double>>& steps) {
    std::vector<Position> out;
    double lat = 55.75;
    for (const auto& [dt, speed] : steps) {
        Position p;
        p.time = t0 + dt;
        // Only points at speed 3 or more step north by 0.001 degree, so a standing stretch keeps
        // one place.
        if (speed >= 3) lat += 0.001;
        p.latitude = lat;
        p.longitude = 37.62;
        p.speed = speed;
        p.course = 0;
        p.altitude = 150;
        out.push_back(p);
    }
    return out;
}

std::vector<Position> LongTrack(UtcSeconds t0, int count, int step) {
    std::vector<Position> out(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Position& p = out[static_cast<std::size_t>(i)];
        p.time = t0 + static_cast<UtcSeconds>(i) * step;
        // Latitude and longitude cycle every 100000 and 7919 points, so a long track wanders over
        // at most one degree and about 0.08 degree; course keeps its default.
        p.latitude = 55 + (i % 100000) * 1e-5;
        p.longitude = 37 + (i % 7919) * 1e-5;
        p.speed = 40;
        p.altitude = 150;
    }
    return out;
}

std::vector<Position> TwoTrips(UtcSeconds day) {
    std::vector<std::pair<int, double>> steps;
    // From 08:00 (28800 s), 61 points every 30 s reach 08:30; t is then 30630, so 30 standing
    // points every 60 s follow, and the last 61 start at 32430 (09:00:30).
    int t = 8 * 3600;
    for (int i = 0; i <= 60; ++i, t += 30)
        steps.emplace_back(t, 40);
    for (int i = 0; i < 30; ++i, t += 60)
        steps.emplace_back(t, 0);
    for (int i = 0; i <= 60; ++i, t += 30)
        steps.emplace_back(t, 50);
    return Track(day, steps);
}

void MakeSmallStore(const std::string& path, const std::vector<Position>& positions1234) {
    FleetWriter w(path);
    // AddGroup returns the id that the vehicles refer to; the middle group gets no vehicle, and
    // device 777's model holds markup characters.
    const auto buses = w.AddGroup({0, "Автобусы", "a.grp", "г. Москва", "+7 495 000-00-00"});
    w.AddGroup({0, "Пустая", "empty.grp", "", ""});
    const auto trucks = w.AddGroup({0, "Грузовые", "c.grp", "", ""});
    w.AddVehicle({1234, buses, "ПАЗ-3205", "А123ВС77", "Автобус", "+79160000001", "Маршрут 12",
                  "Петров П. П.", "r12.chp"});
    w.AddVehicle({42, buses, "", "Н001ТУ99", "", "", "", "", ""});
    w.AddVehicle({777, trucks, "КамАЗ <\"Мега\"> & Co", "", "", "", "", "", ""});
    for (const Position& p : positions1234)
        w.AddPosition(1234, p);
    w.Commit();
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

namespace {

// "2010-04-01T12:00:00Z" or with a fraction of a second.
bool ParseIsoTime(const std::string& s, UtcSeconds& out) {
    int y, mo, d, h, mi;
    double sec;
    // sscanf stops after the seconds, so a trailing Z is ignored; with fewer than six fields, out
    // is left unchanged.
    if (std::sscanf(s.c_str(), "%d-%d-%dT%d:%d:%lf", &y, &mo, &d, &h, &mi, &sec) != 6) return false;
    // Seconds round to the nearest whole: 59.6 gives 60, which adds into the next minute.
    out = DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + static_cast<UtcSeconds>(sec + 0.5);
    return true;
}

double Attr(const std::string& tag, const char* name) {
    const std::string key = std::string(name) + "=\"";
    const auto at = tag.find(key);
    // Reads the first name=" in the tag, and atof stops at the closing quote; a missing attribute
    // reads as 0.
    return at == std::string::npos ? 0 : std::atof(tag.c_str() + at + key.size());
}

} // namespace

ReadBack PointsOfGpx(const std::string& gpx) {
    ReadBack r;
    for (std::size_t at = 0; (at = gpx.find("<trkpt ", at)) != std::string::npos;) {
        const auto close = gpx.find("</trkpt>", at);
        const std::string pt = gpx.substr(at, close - at);
        r.lats.push_back(Attr(pt, "lat"));
        r.lons.push_back(Attr(pt, "lon"));
        const auto t = pt.find("<time>");
        UtcSeconds ts = -1;
        // A point with no parsable <time> keeps -1, so the count of times still matches the count
        // of points.
        if (t != std::string::npos) ParseIsoTime(pt.substr(t + 6), ts);
        r.times.push_back(ts);
        at = close;
    }
    r.ok = true;
    return r;
}

} // namespace hostapp::test
