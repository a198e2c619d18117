// What a store can hold that the host must not pass on: positions that are no
// fix, texts that are not UTF-8, and in a store of the user's own, rows the
// host cannot serve faithfully.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <stdlib.h>

#include <QByteArray>
#include <QXmlStreamReader>

#include <chrono>
#include <cmath>
#include <regex>
#include <thread>

#include "hostapp/TrackWriters.h"
#include "hostapp/TrassantHost.h"
#include "platform/com/Bstr.h"
#include "platform/com/HResult.h"
#include "platform/rtl/Strings.h"
#include "tests/hostapp/HostTestSupport.h"

namespace hostapp {
namespace {

using test::TempDir;

constexpr UtcSeconds kDay = 1270080000; // 01.04.2010 00:00:00 UTC

void Sql(const std::string& store, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK)
        << (err ? err : "") << "\n"
        << sql;
    sqlite3_free(err);
    sqlite3_close(db);
}

// Two trips of good points.
std::vector<Position> GoodTrack() {
    return test::TwoTrips(kDay);
}

// The errors of an XML parser over the text; empty when it is well-formed.
std::string XmlErrors(const std::string& text) {
    QXmlStreamReader xml(QByteArray::fromStdString(text));
    while (!xml.atEnd())
        xml.readNext();
    return xml.hasError()
               ? xml.errorString().toStdString() + " at line " + std::to_string(xml.lineNumber())
               : std::string();
}

struct Computed {
    LONG trips = -1;
    DOUBLE distance = -1, maxSpeed = -1;
};

Computed ComputeDay(TTrassantHost* h) {
    TBstr g(u"a.grp"), b(u"01.04.2010 00:00:00"), e(u"01.04.2010 23:59:59"), gsm(u"GSM");
    Computed c;
    if (h->StartComputing(g.get(), 1234, b.get(), e.get(), gsm.get(), 1) != S_OK) return c;
    for (LONG busy = 1; busy && h->get_ComputingBusy(&busy) == S_OK;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    h->get_TripsNum(&c.trips);
    h->set_TripIndex(1);
    h->get_TripDistance(&c.distance);
    h->get_TripMaxSpeed(&c.maxSpeed);
    return c;
}

// Positions far off the globe, infinite or with an infinite altitude stand
// beside good ones: they are no fixes. Computing leaves them out, trips and
// their statistics are those of the good points alone, and the files hold
// only formatted good points - and a KML that any XML parser reads, whatever
// bytes the store's texts hold.
TEST(HostileStore, PositionsThatAreNoFixAndTextsThatAreNotUtf8NeverReachAFile) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    TempDir dir;
    const auto good = GoodTrack();
    const std::string clean = dir.File("clean.sqlite"), hostile = dir.File("hostile.sqlite");
    test::MakeSmallStore(clean, good);
    std::vector<Position> mixed = good;
    const double inf = INFINITY;
    const std::pair<double, double> bad[] = {{1e300, -1e300}, {1e57, 37.6}, {inf, 37.6},
                                             {55.7, -inf},    {91, 37.6},   {55.7, 180.5},
                                             {-90.5, 0},      {55.7, 37.6}};
    for (std::size_t i = 0; i < std::size(bad); ++i) {
        Position p = good[10 + 15 * i];
        p.time += 1; // between two good points
        p.latitude = bad[i].first;
        p.longitude = bad[i].second;
        if (i == std::size(bad) - 1) p.altitude = inf; // a place on earth, an altitude not
        mixed.push_back(p);
    }
    test::MakeSmallStore(hostile, mixed);
    // Invalid UTF-8 in the model: a stray byte, an encoded surrogate, an
    // overlong '<', a cut sequence at the end.
    Sql(hostile, "UPDATE vehicles SET model=CAST(X'D09FFF20EDA08020C0BC20D0' AS TEXT) "
                 "WHERE device=1234");

    TTrassantHost* reference =
        TTrassantHost::Create([clean] { return std::make_unique<FleetStore>(clean); });
    TTrassantHost* h =
        TTrassantHost::Create([hostile] { return std::make_unique<FleetStore>(hostile); });
    const Computed want = ComputeDay(reference), got = ComputeDay(h);
    EXPECT_EQ(got.trips, 2);
    EXPECT_EQ(got.trips, want.trips);
    EXPECT_DOUBLE_EQ(got.distance, want.distance);
    EXPECT_DOUBLE_EQ(got.maxSpeed, want.maxSpeed);

    const std::regex pointLine(R"(-?\d{1,2}\.\d{6},-?\d{1,3}\.\d{6},[01],(-777|-?\d+\.\d),)"
                               R"(\d+\.\d{7},\d\d-[A-Z][a-z]{2}-\d\d,\d\d:\d\d:\d\d)");
    for (LONG trip : {1, 2}) {
        ASSERT_EQ(h->set_TripIndex(trip), S_OK);
        const auto r = SplitTrips(good, true)[static_cast<std::size_t>(trip - 1)];
        for (const char* ext : {"plt", "kml"}) {
            SCOPED_TRACE(std::string(ext) + " of trip " + std::to_string(trip));
            const std::string path = dir.File("t" + std::to_string(trip) + "." + ext);
            TBstr name(FromUtf8(path)), empty(u"");
            ASSERT_EQ(
                h->ExportTrackToFile(name.get(), 1, empty.get(), empty.get(), 0, 0, -1, 0, 1, 1),
                S_OK);
            const std::string text = test::ReadFile(path);
            if (ext[0] == 'k') {
                EXPECT_EQ(XmlErrors(text), "");
                std::size_t whens = 0;
                for (std::size_t at = 0; (at = text.find("<when>", at)) != std::string::npos; ++at)
                    ++whens;
                EXPECT_EQ(whens, r.count);
            } else {
                std::size_t lines = 0, at = 0;
                for (int header = 0; header < 6; ++header)
                    at = text.find("\r\n", at) + 2;
                for (std::size_t next; (next = text.find("\r\n", at)) != std::string::npos;
                     at = next + 2, ++lines)
                    EXPECT_TRUE(std::regex_match(text.substr(at, next - at), pointLine))
                        << text.substr(at, next - at);
                EXPECT_EQ(at, text.size());
                EXPECT_EQ(lines, r.count);
                EXPECT_NE(text.find("\r\n" + std::to_string(r.count) + "\r\n"), std::string::npos);
            }
            EXPECT_EQ(test::ReadWithGpsbabel(path, ext[0] == 'p').times.size(), r.count);
        }
    }
    h->Release();
    reference->Release();
}

// A store of the user's own with a row the host cannot serve faithfully is
// refused when it is opened (the host then exits with code 2), with a message
// that names the row, instead of truncating a device or hiding vehicles.
TEST(HostileStore, AStoreWithRowsTheHostCannotServeIsRefusedNamingTheRow) {
    struct Case {
        const char* name;
        const char* sql;
        const char* message; // part of the refusal
    };
    // groups without its UNIQUE constraint, as a store made by other means may be.
    const std::string loose = "CREATE TABLE g2 AS SELECT * FROM \"groups\"; DROP TABLE \"groups\";"
                              "ALTER TABLE g2 RENAME TO \"groups\";";
    const std::string dup =
        loose + "UPDATE \"groups\" SET file_name='a.grp' WHERE file_name='c.grp'";
    const std::string empty = loose + "UPDATE \"groups\" SET file_name='' WHERE file_name='c.grp'";
    // vehicles with the device as an ordinary column rather than the key.
    const std::string textDevice = "CREATE TABLE v2 AS SELECT * FROM vehicles; DROP TABLE vehicles;"
                                   "ALTER TABLE v2 RENAME TO vehicles;"
                                   "UPDATE vehicles SET device='7a' WHERE device=42";
    const Case cases[] = {
        {"device past 32 bits", "UPDATE vehicles SET device=4294967338 WHERE device=42",
         "таблица vehicles, device = 4294967338: номер устройства не умещается в 32 бита"},
        {"device below 32 bits", "UPDATE vehicles SET device=-2147483649 WHERE device=42",
         "device = -2147483649: номер устройства не умещается в 32 бита"},
        {"device as text", textDevice.c_str(),
         "таблица vehicles, device = 7a: номер устройства не целое число"},
        {"group id as text", "UPDATE vehicles SET group_id='x' WHERE device=42",
         "таблица vehicles, device = 42: group_id не целое число"},
        {"duplicate group file name", dup.c_str(),
         "таблица groups, id = 3: имя файла группы \"a.grp\" уже есть у группы id = 1"},
        {"empty group file name", empty.c_str(), "таблица groups, id = 3: пустое имя файла группы"},
        {"latitude as text", "INSERT INTO positions VALUES(42,1270080000,'north',37.6,10,0,NULL)",
         "таблица positions, device = 42, time = 1270080000: не число в числовом столбце"},
        {"speed as blob", "INSERT INTO positions VALUES(42,1270080001,55.7,37.6,X'00',0,NULL)",
         "таблица positions, device = 42, time = 1270080001: не число"},
        {"altitude as text", "INSERT INTO positions VALUES(42,1270080002,55.7,37.6,0,0,'high')",
         "таблица positions, device = 42, time = 1270080002: не число"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string store = dir.File("fleet.sqlite");
        test::MakeSmallStore(store, GoodTrack());
        Sql(store, c.sql);
        const std::string before = test::ReadFile(store);
        try {
            FleetStore s(store);
            ADD_FAILURE() << "opened";
        } catch (const StoreError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(test::ReadFile(store), before) << "the refused store was changed";
    }
}

} // namespace
} // namespace hostapp
