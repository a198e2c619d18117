// The record of completed days: which days a catch-up runs, the record read
// back as written, a damaged or foreign record told apart and set aside, and
// the lock that keeps two runs of one export apart.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "nightly/NightlyDays.h"
#include "nightly/NightlyLog.h"
#include "nightly/NightlyState.h"
#include "platform/win/Files.h"
#include "tests/support/TempFolder.h"

namespace {

using testsupport::TempFolder;

// Takes the parsed day without checking it, so it is only given well-formed texts of the form
// "13.12.2026".
TDateTime Day(const char* text) {
    return *ParseDayText(text);
}

// Expectations compare joined texts: days in a row collapse to a span such as
// "11.12.2026-13.12.2026", and a gap is written with ", ".
std::string Texts(const std::vector<TDateTime>& days) {
    return DaysText(days);
}

// Binary, so control bytes and cut-short records reach the file byte for byte, replacing whatever
// was there.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(testsupport::PathOf(path), std::ios::binary) << text;
}

// Folder, selection, format and trips, with Cyrillic and guillemets so the record's path and
// contents carry non-ASCII text.
const TDaysRecordKey kKey{"/srv/треки", "--group «грузовые перевозки» --device 7", "kml", true};

TEST(CatchUpPlan, RunsEachDayAfterTheLastDoneUpToYesterday) {
    // days and skipped are DaysText forms. In "the bound" case, 02.11 to 13.12 are 42 due days:
    // the last 31 (13.11 to 13.12, that is 18 November days plus 13 December days) run, and the 11
    // before them are skipped.
    const struct {
        const char* name;
        bool known;
        const char* doneThrough; // "" for none
        std::vector<const char*> doneAfter;
        const char* today;
        int maxDays;
        const char* days;
        const char* skipped;
    } cases[] = {
        {"first run: yesterday only", false, "", {}, "14.12.2026", 31, "13.12.2026", ""},
        {"a night missed by nobody", true, "12.12.2026", {}, "14.12.2026", 31, "13.12.2026", ""},
        {"a weekend off", true, "10.12.2026", {}, "14.12.2026", 31, "11.12.2026-13.12.2026", ""},
        {"nothing to do", true, "13.12.2026", {}, "14.12.2026", 31, "", ""},
        {"a day done after a failed one", true, "10.12.2026", {"12.12.2026"}, "14.12.2026", 31,
         "11.12.2026, 13.12.2026", ""},
        {"over a month's end and a year's", true, "29.12.2026", {}, "02.01.2027", 31,
         "30.12.2026-01.01.2027", ""},
        {"the bound: the last 31 days", true, "01.11.2026", {}, "14.12.2026", 31,
         "13.11.2026-13.12.2026", "02.11.2026-12.11.2026"},
        {"a bound of one day", true, "10.12.2026", {}, "14.12.2026", 1, "13.12.2026",
         "11.12.2026-12.12.2026"},
        // A clock put back (--today before the record's last day): nothing, not a negative span.
        {"a clock put back", true, "13.12.2026", {}, "10.12.2026", 31, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDaysDone done;
        // An empty text leaves DoneThrough at its default; known says whether a record existed at
        // all.
        if (*c.doneThrough) done.DoneThrough = Day(c.doneThrough);
        for (const char* d : c.doneAfter)
            done.DoneAfter.insert(Day(d));
        // With known false there is no record, so only yesterday is planned, whatever DoneThrough
        // holds.
        const TCatchUpPlan plan = PlanCatchUp(done, c.known, Day(c.today), c.maxDays);
        EXPECT_EQ(Texts(plan.Days), c.days);
        EXPECT_EQ(Texts(plan.Skipped), c.skipped);
    }
}

// Days done out of order join the run of done days as soon as the gap is filled.
TEST(CatchUpPlan, DaysDoneOutOfOrderJoinWhenTheGapIsFilled) {
    TDaysDone done;
    done.Add(Day("10.12.2026"));
    // 12 and 13 wait in DoneAfter while 11 is missing; adding 11 closes the gap, so DoneThrough
    // jumps to 13 and DoneAfter empties.
    done.Add(Day("12.12.2026"));
    done.Add(Day("13.12.2026"));
    EXPECT_EQ(DayText(done.DoneThrough), "10.12.2026");
    EXPECT_TRUE(done.IsDone(Day("12.12.2026")));
    EXPECT_FALSE(done.IsDone(Day("11.12.2026")));
    done.Add(Day("11.12.2026"));
    EXPECT_EQ(DayText(done.DoneThrough), "13.12.2026");
    EXPECT_TRUE(done.DoneAfter.empty());
}

TEST(DaysText, JoinsDaysInARow) {
    EXPECT_EQ(DaysText({}), "");
    EXPECT_EQ(DaysText({Day("13.12.2026")}), "13.12.2026");
    EXPECT_EQ(DaysText({Day("11.12.2026"), Day("12.12.2026"), Day("13.12.2026")}),
              "11.12.2026-13.12.2026");
    EXPECT_EQ(DaysText({Day("09.12.2026"), Day("11.12.2026"), Day("12.12.2026")}),
              "09.12.2026, 11.12.2026-12.12.2026");
    // Rejected: empty, a one-digit day, 31 November, the wrong separator, a two-digit year and
    // letters.
    for (const char* bad : {"", "1.12.2026", "31.11.2026", "13-12-2026", "13.12.26", "aa.bb.cccc"})
        EXPECT_FALSE(ParseDayText(bad)) << bad;
}

TEST(DaysRecord, ReadsBackWhatWasWritten) {
    TempFolder dir("days-record");
    const std::string path = DaysRecordPath(dir.Utf8() + PathDelim + "состояние", kKey);
    // A file that does not exist yet reads as Missing, not Damaged.
    EXPECT_EQ(ReadDaysRecord(path, kKey).State, TDaysRecordRead::Missing);

    TDaysDone done;
    done.DoneThrough = Day("10.12.2026");
    done.DoneAfter = {Day("12.12.2026"), Day("14.12.2026")};
    // An empty error text means the write succeeded.
    ASSERT_EQ(WriteDaysRecord(path, kKey, done), "");
    const TDaysRecordRead read = ReadDaysRecord(path, kKey);
    ASSERT_EQ(read.State, TDaysRecordRead::Ok) << read.Error;
    EXPECT_EQ(double(read.Done.DoneThrough), double(done.DoneThrough));
    EXPECT_EQ(read.Done.DoneAfter, done.DoneAfter);
    // Nothing beside it but the record: no temporary left behind.
    std::vector<std::string> names;
    // The folder's listing must hold the record's name alone, so the write leaves no temporary
    // beside it.
    for (const auto& e : std::filesystem::directory_iterator(testsupport::PathOf(ExtractFileDir(path))))
        names.push_back(testsupport::Utf8Path(e.path().filename()));
    EXPECT_EQ(names, std::vector<std::string>{testsupport::Utf8Path(
                         testsupport::PathOf(path).filename())});

    // Each part of the key makes a record of its own.
    TDaysRecordKey others[] = {kKey, kKey, kKey, kKey};
    others[0].Folder += "2";
    others[1].Selection = "--all";
    others[2].Format = "plt";
    others[3].Trips = false;
    for (const TDaysRecordKey& other : others)
        EXPECT_NE(DaysRecordPath(dir.Utf8(), other), DaysRecordPath(dir.Utf8(), kKey));
}

// A record that is not whole, not ours or of another version is not half
// believed: it is damaged, set aside under a name of its own, and its
// content kept there.
TEST(DaysRecord, ADamagedOrForeignRecordIsToldApartAndSetAside) {
    TempFolder dir("days-record");
    const std::string path = DaysRecordPath(dir.Utf8(), kKey);
    TDaysDone done;
    done.DoneThrough = Day("10.12.2026");
    ASSERT_EQ(WriteDaysRecord(path, kKey, done), "");
    std::string good;
    {
        std::ifstream in(testsupport::PathOf(path), std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The first line, newline included, is the header of the good record. It is reused to build a
    // record whose header is valid but whose day is not.
    const std::string head = good.substr(0, good.find('\n') + 1);
    const struct {
        const char* name;
        std::string text;
        const char* error;
    } cases[] = {
        {"not a record", "\x01\x02garbage", "запись выгруженных дней повреждена"},
        {"empty", "", "запись выгруженных дней повреждена"},
        {"another version", "trassant-export: выгруженные дни, версия 2\ndone-through=01.01.2026\nend\n",
         "запись выгруженных дней другой версии программы"},
        {"cut short", good.substr(0, good.size() - 5), "запись выгруженных дней повреждена: она неполная"},
        {"a day that is not one", head + "done-through=31.02.2026\nend\n",
         "запись выгруженных дней повреждена: строка «done-through=31.02.2026»"},
        {"another export's", [&] {
             // Turns the good record into another export's by swapping its format line; 10 is the
             // length of "format=kml".
             std::string t = good;
             t.replace(t.find("format=kml"), 10, "format=plt");
             return t;
         }(), "запись выгруженных дней принадлежит другой выгрузке"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes afresh at path, because the case before it moved its file aside.
        WriteText(path, c.text);
        const TDaysRecordRead read = ReadDaysRecord(path, kKey);
        EXPECT_EQ(read.State, TDaysRecordRead::Damaged);
        EXPECT_EQ(read.Error, c.error);
        std::string error;
        // On failure this returns an empty name and puts the reason in error.
        const std::string aside = SetDamagedRecordAside(path, error);
        ASSERT_NE(aside, "") << error;
        EXPECT_FALSE(FileExists(path));
        EXPECT_TRUE(FileExists(aside));
        // rfind from position 0 tests for a prefix: the aside name is the record's path followed
        // by ".damaged-" and something after it.
        EXPECT_EQ(aside.rfind(path + ".damaged-", 0), 0u) << aside;
    }
}

TEST(FileLock, ASecondHolderIsToldBusyUntilTheFirstLetsGo) {
    TempFolder dir("days-lock");
    // The folder "папка" is not made beforehand, and the first lock is still expected to succeed.
    const std::string path = dir.Utf8() + PathDelim + "папка" + PathDelim + "r.lock";
    bool busy = true;
    std::string error;
    auto first = TFileLock::TryLock(path, busy, error);
    ASSERT_TRUE(first) << error;
    EXPECT_FALSE(busy);
    // A second lock on the same path is refused even from this same process, and busy reports why.
    auto second = TFileLock::TryLock(path, busy, error);
    EXPECT_FALSE(second);
    EXPECT_TRUE(busy);
    // The log's way: waiting a while, then giving up with a reason.
    EXPECT_FALSE(TFileLock::Lock(path, 200, error));
    EXPECT_NE(error.find("занят другим процессом"), std::string::npos) << error;
    // Dropping the first holder releases the lock, so the next try gets it.
    first.reset();
    second = TFileLock::TryLock(path, busy, error);
    EXPECT_TRUE(second);
    EXPECT_FALSE(busy);
}

} // namespace
