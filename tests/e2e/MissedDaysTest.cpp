// The nightly catch-up (--period missed-days) as a scheduler runs it, each
// case with a host and user folders of its own, the clock moved with --today:
// the first night, a weekend off, a night with nothing to do, a failed day
// tried again, a stop in the middle, a damaged record, two runs at once, the
// bound on how far back it reaches, and the log each run leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "nightly/NightlyLog.h"
#include "platform/rtl/DateTime.h"
#include "tests/e2e/CommandRunner.h"
#include "tests/hostapp/HostFixtures.h"
#include "tests/support/TempFolder.h"

namespace {

using e2e::TCommandHost;
using e2e::TCommandResult;
using hostapp::test::ReadFile;
using testsupport::PathOf;
using testsupport::TempFolder;
using testsupport::Utf8Path;

// Today's date moved by `days`, as --today and the messages write it. The
// demo fleet has tracks for weeks back from the machine's today.
std::string Day(int days) {
    return ToUtf8(FormatDateTime(u"dd.mm.yyyy", IncDay(Date(), days)));
}
// The same day as the track files' names write it.
std::string FileDay(int days) {
    return ToUtf8(FormatDateTime(u"yyyy.mm.dd", IncDay(Date(), days)));
}

// Two vehicles of two groups: enough to tell a day done from one half done.
std::vector<std::string> Export(const std::string& period, int today, const std::string& out,
                                std::vector<std::string> more = {}) {
    std::vector<std::string> args{"--export", "--device", "2002", "--device", "3001",
                                  "--period", period,     "--today",  Day(today),
                                  "--out",    out};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& e : std::filesystem::directory_iterator(PathOf(folder), error))
        names.insert(Utf8Path(e.path().filename()));
    return names;
}

std::string LastLine(const std::string& text) {
    std::string t = text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    const std::size_t nl = t.find_last_of('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

// The names the daily runs (--period yesterday) on those days write.
std::set<std::string> DailyNames(TCommandHost& host, const std::string& folder,
                                 std::initializer_list<int> todays) {
    for (int today : todays) {
        const TCommandResult r = host.Run(Export("yesterday", today, folder), "daily");
        EXPECT_EQ(r.code, 0) << r.err;
    }
    return Names(folder + TCommandHost::Delim() + "plt");
}

class MissedDays : public testing::Test {
protected:
    std::string Path(const std::string& name) const { return dir_.Utf8() + TCommandHost::Delim() + name; }
    std::string Plt() const { return Path("out") + TCommandHost::Delim() + "plt"; }
    std::string Log() const { return host_.StateFolder() + TCommandHost::Delim() + "nightly-log.txt"; }
    std::vector<std::string> Missed(int today, std::vector<std::string> more = {}) const {
        return Export("missed-days", today, Path("out"), std::move(more));
    }
    // Every record file of the state folder (one per export).
    std::vector<std::string> Records() const {
        std::vector<std::string> records;
        for (const std::string& name : Names(host_.StateFolder()))
            if (name.rfind("days-", 0) == 0 && name.size() > 4 &&
                name.substr(name.size() - 4) == ".txt")
                records.push_back(host_.StateFolder() + TCommandHost::Delim() + name);
        return records;
    }

    TempFolder dir_{"missed-days"};
    TCommandHost host_{dir_.Utf8()};
};

// The first night exports yesterday; after four nights off the next exports
// the four days, each as the daily run of its following day would have (the
// same files, by name); then there is nothing to do. Each run leaves a record
// in the log, and none of these good nights is one to tell the user of.
TEST_F(MissedDays, CatchesUpEachDayWithTheDailyRunsFiles) {
    const TCommandResult first = host_.Run(Missed(-4), "first");
    ASSERT_EQ(first.code, 0) << first.out << first.err;
    EXPECT_EQ(first.err, "");
    const std::set<std::string> firstNames = Names(Plt());
    ASSERT_FALSE(firstNames.empty());
    EXPECT_EQ(LastLine(first.out), "Выгрузка завершена: дни " + Day(-5) +
                                       ", ТС 2 из 2, записано файлов: " +
                                       std::to_string(firstNames.size()) + ", ошибок: 0");
    EXPECT_EQ(firstNames, DailyNames(host_, Path("daily-first"), {-4}));

    const TCommandResult weekend = host_.Run(Missed(0), "weekend");
    ASSERT_EQ(weekend.code, 0) << weekend.out << weekend.err;
    std::set<std::string> caughtUp;
    for (const std::string& name : Names(Plt()))
        if (!firstNames.count(name)) caughtUp.insert(name);
    EXPECT_EQ(caughtUp, DailyNames(host_, Path("daily-weekend"), {-3, -2, -1, 0}));
    // Each file one whole day: from a day's 0:00 to the next one's.
    for (const std::string& name : caughtUp) {
        bool oneDay = false;
        for (int d = -4; d <= -1; ++d)
            oneDay = oneDay || name.find("__" + FileDay(d) + "_00-00-00__" + FileDay(d + 1) +
                                         "_00-00-00__") != std::string::npos;
        EXPECT_TRUE(oneDay) << name;
    }
    EXPECT_EQ(LastLine(weekend.out), "Выгрузка завершена: дни " + Day(-4) + "-" + Day(-1) +
                                         ", ТС 2 из 2, записано файлов: " +
                                         std::to_string(caughtUp.size()) + ", ошибок: 0");

    const TCommandResult nothing = host_.Run(Missed(0), "nothing");
    EXPECT_EQ(nothing.code, 0) << nothing.err;
    EXPECT_EQ(nothing.out, "Выгружать нечего: все сутки по " + Day(-1) + " уже выгружены.\n");
    EXPECT_EQ(nothing.err, "");

    const std::string log = ReadFile(Log());
    std::size_t records = 0;
    for (std::size_t at = 0; (at = log.find("== Запуск ", at)) != std::string::npos; ++at)
        ++records;
    EXPECT_EQ(records, 3u) << log;
    for (const std::string& line :
         {"Выгружены дни: " + Day(-5), "Выгружены дни: " + Day(-4) + "-" + Day(-1),
          "Записано файлов: " + std::to_string(caughtUp.size()), std::string("Код выхода: 0"),
          std::string("ТС выгружено: 2 из 2"), std::string("ТС: --device 2002 --device 3001")})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_TRUE(UnshownFailedNightlyRuns(Log()).Runs.empty()) << log;
}

// A file the host fails to write leaves its day undone: the other days are
// exported and recorded, the run ends with 1 and says which day is left, the
// log names it and the error; the next run exports that day alone.
TEST_F(MissedDays, AFailedDayIsTriedAgainOnTheNextRun) {
    ASSERT_EQ(host_.Run(Missed(-3), "first").code, 0);
    host_.SetHostArgs("--fail ExportTrackToFile=0x80070070@2");
    const TCommandResult failed = host_.Run(Missed(0), "failed");
    EXPECT_EQ(failed.code, 1) << failed.out << failed.err;
    // The day of the file that was not written.
    const std::string marker = "Не удалось записать файл: ";
    const std::size_t at = failed.err.find(marker);
    ASSERT_NE(at, std::string::npos) << failed.err;
    const std::string file = failed.err.substr(at + marker.size(), failed.err.find('\n', at) - at - marker.size());
    int failedDay = 0;
    for (int d = -3; d <= -1; ++d)
        if (file.find("__" + FileDay(d) + "_00-00-00__" + FileDay(d + 1)) != std::string::npos)
            failedDay = d;
    ASSERT_NE(failedDay, 0) << file;
    EXPECT_NE(failed.out.find("Не выгружены дни: " + Day(failedDay) +
                              " (будут выгружены при следующем запуске)\n"),
              std::string::npos)
        << failed.out;
    EXPECT_EQ(LastLine(failed.out).rfind("Выгрузка завершена с ошибками: дни ", 0), 0u) << failed.out;
    EXPECT_NE(LastLine(failed.out).find(", ошибок: 1"), std::string::npos) << failed.out;

    const TUnshownNightlyRuns unshown = UnshownFailedNightlyRuns(Log());
    ASSERT_EQ(unshown.Runs.size(), 1u) << ReadFile(Log());
    const TNightlyRun& run = unshown.Runs[0];
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(DaysText(run.DaysUndone), Day(failedDay));
    EXPECT_EQ(run.DaysExported.size(), 2u);
    EXPECT_EQ(run.FirstError, marker + file);

    host_.SetHostArgs("");
    const TCommandResult retry = host_.Run(Missed(0), "retry");
    EXPECT_EQ(retry.code, 0) << retry.out << retry.err;
    EXPECT_EQ(LastLine(retry.out).rfind("Выгрузка завершена: дни " + Day(failedDay) + ", ТС 2 из 2", 0),
              0u)
        << retry.out;
    EXPECT_TRUE(std::filesystem::exists(PathOf(file))) << file;
}

// The first night failing is not a first night again the next time: its day
// is still due, with the next one.
TEST_F(MissedDays, AFailedFirstNightIsExportedWithTheNext) {
    host_.SetHostArgs("--fail ExportTrackToFile=0x80070070@1");
    const TCommandResult failed = host_.Run(Missed(-1), "failed");
    EXPECT_EQ(failed.code, 1) << failed.out << failed.err;
    EXPECT_NE(failed.out.find("Не выгружены дни: " + Day(-2)), std::string::npos) << failed.out;
    host_.SetHostArgs("");
    const TCommandResult next = host_.Run(Missed(0), "next");
    EXPECT_EQ(next.code, 0) << next.out << next.err;
    EXPECT_EQ(LastLine(next.out).rfind("Выгрузка завершена: дни " + Day(-2) + "-" + Day(-1) + ", ", 0),
              0u)
        << next.out;
}

// A run stopped in the middle of a day does not record that day: the next
// run exports it again with the days after it.
TEST_F(MissedDays, AStopInTheMiddleLeavesTheDayInFlightUndone) {
    ASSERT_EQ(host_.Run(Missed(-3), "first").code, 0);
    host_.SetHostArgs("--compute-ms 1500");
    auto running = host_.Start(Missed(0), "stopped");
    ASSERT_TRUE(running->WaitForOutput("ТС 2 из 2", 120));
    running->Stop();
    const TCommandResult stopped = running->Wait();
    EXPECT_NE(stopped.code, 0);
    if (TCommandHost::StopIsOrderly()) {
        EXPECT_EQ(stopped.code, 143) << stopped.err;
        EXPECT_EQ(LastLine(stopped.out).rfind("Выгрузка прервана: дни не выгружены, ", 0), 0u)
            << stopped.out;
        const TUnshownNightlyRuns unshown = UnshownFailedNightlyRuns(Log());
        ASSERT_EQ(unshown.Runs.size(), 1u) << ReadFile(Log());
        EXPECT_EQ(unshown.Runs[0].ExitCode, 143);
        EXPECT_EQ(DaysText(unshown.Runs[0].DaysUndone), Day(-3) + "-" + Day(-1));
    }

    host_.SetHostArgs("");
    const TCommandResult next = host_.Run(Missed(0), "next");
    EXPECT_EQ(next.code, 0) << next.out << next.err;
    EXPECT_EQ(LastLine(next.out).rfind("Выгрузка завершена: дни " + Day(-3) + "-" + Day(-1) + ", ", 0),
              0u)
        << next.out;
}

// A record that cannot be read is said to be so, kept aside as it was, and
// the run exports yesterday only (what it knows is due), with 0.
TEST_F(MissedDays, ADamagedRecordIsKeptAsideAndYesterdayExported) {
    ASSERT_EQ(host_.Run(Missed(-3), "first").code, 0);
    const std::vector<std::string> records = Records();
    ASSERT_EQ(records.size(), 1u);
    std::ofstream(PathOf(records[0]), std::ios::binary | std::ios::trunc) << "\x7F" "ELF garbage";

    const TCommandResult r = host_.Run(Missed(0), "damaged");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("запись выгруженных дней повреждена"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("отложена как " + records[0] + ".damaged-"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("выгружаются только вчерашние сутки"), std::string::npos) << r.err;
    EXPECT_EQ(LastLine(r.out).rfind("Выгрузка завершена: дни " + Day(-1) + ", ", 0), 0u) << r.out;
    bool kept = false;
    for (const std::string& name : Names(host_.StateFolder()))
        if (name.find(".damaged-") != std::string::npos)
            kept = ReadFile(host_.StateFolder() + TCommandHost::Delim() + name) == "\x7F" "ELF garbage";
    EXPECT_TRUE(kept);
    // The new record is good: the next run has nothing to do.
    EXPECT_EQ(host_.Run(Missed(0), "after").code, 0);
    EXPECT_EQ(Records().size(), 1u);
}

// A second run of the same export while the first is under way says so and
// ends with 3 without exporting; the first goes on to its end. The log has
// both, and the second is not a failure to tell the user of.
TEST_F(MissedDays, ASecondRunAtOnceSaysSoAndEndsWithThree) {
    host_.SetHostArgs("--compute-ms 1500");
    auto first = host_.Start(Missed(0), "first");
    ASSERT_TRUE(first->WaitForOutput("ТС 1 из 2", 120));
    const TCommandResult second = host_.Run(Missed(0), "second");
    EXPECT_EQ(second.code, 3) << second.out << second.err;
    EXPECT_EQ(second.out, "");
    EXPECT_NE(second.err.find("уже идёт в другом процессе; этот запуск ничего не выгрузил"),
              std::string::npos)
        << second.err;
    const TCommandResult firstEnd = first->Wait();
    EXPECT_EQ(firstEnd.code, 0) << firstEnd.err;
    EXPECT_EQ(LastLine(firstEnd.out).rfind("Выгрузка завершена: дни " + Day(-1) + ", ", 0), 0u)
        << firstEnd.out;
    const std::string log = ReadFile(Log());
    EXPECT_NE(log.find("Код выхода: 3"), std::string::npos) << log;
    EXPECT_NE(log.find("Код выхода: 0"), std::string::npos) << log;
    EXPECT_TRUE(UnshownFailedNightlyRuns(Log()).Runs.empty()) << log;
}

// Forty days off: the last 31 are exported, the older ones are skipped and
// named in the summary and the log (a run to tell the user of).
TEST_F(MissedDays, ACatchUpReachesBack31DaysAndNamesTheDaysSkipped) {
    const auto oneVehicle = [&](int today) {
        return std::vector<std::string>{"--export", "--device", "3001", "--period", "missed-days",
                                        "--today",  Day(today), "--out",  Path("out")};
    };
    ASSERT_EQ(host_.Run(oneVehicle(-40), "first").code, 0);
    const TCommandResult r = host_.Run(oneVehicle(0), "bound");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Пропущены дни старше 31 сут. (--max-days): " + Day(-40) + "-" + Day(-32) +
                         "\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(LastLine(r.out).rfind("Выгрузка завершена: дни " + Day(-31) + "-" + Day(-1) +
                                        ", ТС 1 из 1, ",
                                    0),
              0u)
        << r.out;
    const TUnshownNightlyRuns unshown = UnshownFailedNightlyRuns(Log());
    ASSERT_EQ(unshown.Runs.size(), 1u);
    EXPECT_EQ(DaysText(unshown.Runs[0].DaysSkipped), Day(-40) + "-" + Day(-32));
    EXPECT_EQ(unshown.Runs[0].DaysExported.size(), 31u);
}

// A log that cannot be written does not stop the export: the files are
// written, the record kept, the error said on the error stream.
TEST_F(MissedDays, ALogThatCannotBeWrittenIsSaidAndTheExportStillRuns) {
    std::ofstream(PathOf(Path("a-file"))) << "x";
    const std::string log = Path("a-file") + TCommandHost::Delim() + "log.txt";
    const TCommandResult r = host_.Run(Missed(0, {"--log", log}), "log");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(Names(Plt()).empty());
    EXPECT_NE(r.err.find("журнал " + log + " не записан"), std::string::npos) << r.err;
    EXPECT_EQ(host_.Run(Missed(0), "again").out,
              "Выгружать нечего: все сутки по " + Day(-1) + " уже выгружены.\n");
}

} // namespace
