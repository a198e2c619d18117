#include "hostapp/DemoFleet.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "hostapp/FleetStore.h"
#include "hostapp/HostSystem.h"
#include "hostapp/TimeText.h"

namespace hostapp {

namespace {

// splitmix64: fixed, portable, no library distribution whose output varies
// between standard libraries.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : s_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // lo..hi inclusive
    int Range(int lo, int hi) {
        return lo + static_cast<int>(Next() % static_cast<std::uint64_t>(hi - lo + 1));
    }

private:
    std::uint64_t s_;
};

// Sixteen headings, 22.5 degrees apart, as north and east parts times 10000.
const int kNorth[16] = {10000,  9239,  7071,  3827,  0, -3827, -7071, -9239,
                        -10000, -9239, -7071, -3827, 0, 3827,  7071,  9239};
const int kEast[16] = {0, 3827,  7071,  9239,  10000,  9239,  7071,  3827,
                       0, -3827, -7071, -9239, -10000, -9239, -7071, -3827};

struct DemoVehicle {
    int group; // index into kGroups
    std::int32_t device;
    const char *model, *number, *alias, *phone, *route, *drivers, *checkPoints;
    bool altitude; // whether its tracker reports altitude
};

const Group kGroups[] = {
    {
        0,
        "Пассажирские перевозки",
        "passenger.grp",
        "г. Москва, ул. Автозаводская, д. 23",
        "Диспетчерская: +7 (495) 123-45-67",
    },
    {0, "Грузовые перевозки", "cargo.grp", "Московская обл., г. Химки, ул. Заводская, д. 8",
     "Иванов И. И., +7 (495) 765-43-21"},
    {0, "Коммунальная служба", "utility.grp", "г. Москва, Дмитровское ш., д. 110",
     "ООО \"Чистый город\" <info@chgorod.ru> & партнёры"},
    {0, "Резерв", "reserve.grp", "", ""},
};

const DemoVehicle kVehicles[] = {
    {0, 1234, "ПАЗ-3205", "А123ВС77", "Автобус 1", "+79161234501", "Маршрут 12", "Петров П. П.",
     "route12.chp", true},
    {0, 1235, "ЛиАЗ-5292", "В456ОР50", "Автобус 2", "+79161234502", "Маршрут 7",
     "Сидоров С. С.; Кузнецов К. К.", "route7.chp", true},
    {0, 1240, "ГАЗель Next", "Е789КМ77", "Маршрутка", "+79161234503", "Маршрут 305",
     "Смирнов А. В.", "", true},
    {0, 42, "", "Н001ТУ99", "Без модели", "+79161234504", "", "", "", false},
    {0, 1250, "Mercedes-Benz Sprinter", "Т321ХА197", "Шаттл", "+79161234505", "Аэропорт",
     "Волков Д. Н.", "", true},
    {1, 2001, "КамАЗ-65115", "О555ОО77", "Самосвал", "+79161234506", "", "Морозов Е. А.",
     "quarry.chp", true},
    {1, 2002, "МАЗ-5440", "Р777РР50", "Тягач", "+79161234507", "Москва - Тверь", "Лебедев О. И.",
     "", true},
    {1, 2003, "ГАЗ-3302", "", "Газон без номера", "+79161234508", "", "Новиков Р. Р.", "", false},
    {1, 1234567, "Hyundai HD78", "С246МН77", "Фургон", "+79161234509", "Склад - магазины",
     "Козлов В. В.", "shops.chp", true},
    {2, 3001, "КамАЗ-43253", "У808КХ77", "Мусоровоз", "+79161234510", "Район Север", "Попов Г. Г.",
     "", true},
    {2, 3002, "УАЗ Патриот", "М010ЕЕ77", "Аварийная", "+79161234511", "", "Соколов Л. Л.", "",
     true},
    {2, 3003, "Лада Ларгус", "К999АМ77", "Мастер", "+79161234512", "", "Орлов Н. Н.", "", true},
};

// Moscow, in millionths of a degree.
constexpr int kBaseLat = 55751000, kBaseLon = 37618000;

// One vehicle's days: leave the base in the morning, several trips with stops
// between them, short halts in traffic within a trip, now and then a gap in the
// data, back to base in the evening.
void AddVehicleDays(FleetWriter& w, const DemoVehicle& v, std::int64_t firstDay, int days) {
    Rng rng(0x7A55A47ull * 1000003ull + static_cast<std::uint64_t>(v.device));
    const int homeLat = kBaseLat + rng.Range(-60000, 60000);
    const int homeLon = kBaseLon + rng.Range(-100000, 100000);
    for (int d = 0; d < days; ++d) {
        const std::int64_t dayStart = LocalDayStart(firstDay + d);
        std::int64_t t = dayStart + 6 * 3600 + rng.Range(0, 120) * 60;
        int lat = homeLat, lon = homeLon, alt = 150 + rng.Range(0, 30);
        int heading = rng.Range(0, 15);
        const int trips = rng.Range(3, 6);
        auto put = [&](int speed) {
            Position p;
            p.time = t;
            p.latitude = lat / 1e6;
            p.longitude = lon / 1e6;
            p.speed = speed;
            p.course = heading * 22.5;
            p.altitude = v.altitude ? alt : kNoAltitude;
            w.AddPosition(v.device, p);
        };
        for (int trip = 0; trip < trips; ++trip) {
            // The last trip of the day goes home; the others to a point nearby.
            const bool last = trip == trips - 1;
            const int toLat = last ? homeLat : homeLat + rng.Range(-90000, 90000);
            const int toLon = last ? homeLon : homeLon + rng.Range(-150000, 150000);
            const int steps = rng.Range(40, 140); // 30 s apart: 20 to 70 minutes
            int speed = rng.Range(20, 40);
            for (int s = 0; s < steps; ++s) {
                // Head for the target: the heading with the largest projection.
                const std::int64_t dn = std::int64_t(toLat - lat) * 111;
                const std::int64_t de = std::int64_t(toLon - lon) * 63;
                if (dn * dn + de * de < 250000ll * 250000ll && s > steps / 2) break;
                int best = heading;
                std::int64_t bestDot = INT64_MIN;
                for (int h = heading - 2; h <= heading + 2; ++h) {
                    const int hh = (h + 16) % 16;
                    const std::int64_t dot = dn * kNorth[hh] + de * kEast[hh];
                    if (dot > bestDot) bestDot = dot, best = hh;
                }
                heading = best;
                speed += rng.Range(-8, 8);
                if (speed < 5) speed = 5;
                if (speed > 90) speed = 90;
                alt += rng.Range(-1, 1);
                // Millimetres in 30 s = speed * 25000 / 3; a millionth of a degree is
                // 111 mm northward and 62.7 mm eastward at this latitude.
                const std::int64_t mm = std::int64_t(speed) * 25000 / 3;
                lat += static_cast<int>(mm * kNorth[heading] / 10000 / 111);
                lon += static_cast<int>(mm * kEast[heading] / 10000 * 10 / 627);
                put(speed);
                t += 30;
                if (rng.Range(0, 99) < 3) { // a halt at lights or in a jam, under five minutes
                    const int halt = rng.Range(1, 3);
                    for (int k = 0; k < halt * 2; ++k)
                        put(0), t += 30;
                }
                if (rng.Range(0, 999) < 2) t += rng.Range(11, 20) * 60; // no signal for a while
            }
            put(0);
            if (last) break;
            // A stop: one point a minute, 10 to 45 minutes.
            const int stop = rng.Range(10, 45);
            for (int k = 0; k < stop; ++k)
                t += 60, put(0);
            t += 30;
        }
    }
}

} // namespace

CivilDay LocalToday() {
    const std::tm tm = sys::LocalTimeOf(std::time(nullptr));
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

std::string DayText(CivilDay d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

void MakeDemoFleet(const std::string& path, CivilDay today) {
    // A name of our own beside the target: two hosts starting at once each make
    // their own, and the rename of either gives a whole database.
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".tmp-%ld", sys::ProcessId());
    const std::string tmp = path + suffix;
    sys::RemoveFile(tmp); // a leftover of a crashed host of the same pid
    {
        FleetWriter w(tmp);
        std::int64_t groupIds[std::size(kGroups)];
        for (std::size_t g = 0; g < std::size(kGroups); ++g)
            groupIds[g] = w.AddGroup(kGroups[g]);
        const std::int64_t first =
            DaysFromCivil(today.year, today.month, today.day) - (kDemoFleetDays - 1);
        for (const DemoVehicle& dv : kVehicles) {
            Vehicle v;
            v.device = dv.device;
            v.groupId = groupIds[dv.group];
            v.model = dv.model;
            v.number = dv.number;
            v.alias = dv.alias;
            v.phone = dv.phone;
            v.route = dv.route;
            v.drivers = dv.drivers;
            v.checkPointsFile = dv.checkPoints;
            w.AddVehicle(v);
            AddVehicleDays(w, dv, first, kDemoFleetDays + kDemoFleetDaysAhead);
        }
        w.SetMeta("demo_day", DayText(today));
        w.Commit();
    }
    if (!sys::RenameReplacing(tmp, path)) {
        const int err = errno;
        sys::RemoveFile(tmp);
        throw StoreError("не удалось сохранить " + path + ": " + std::strerror(err));
    }
}

} // namespace hostapp
