// The run log: a record per run that a dispatcher can read and the window can
// read back, the failed runs shown once, the log kept to its last records,
// the system's line ends, and a log that cannot be written said so.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "nightly/NightlyDays.h"
#include "nightly/NightlyLog.h"
#include "platform/win/Files.h"
#include "tests/support/TempFolder.h"

namespace {

using testsupport::TempFolder;

TDateTime Day(const char* text) {
    return *ParseDayText(text);
}

std::string ReadText(const std::string& path) {
    std::ifstream in(testsupport::PathOf(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TNightlyRun ARun(const std::string& id, int code, std::vector<TDateTime> exported,
                std::vector<TDateTime> undone, std::vector<TDateTime> skipped = {}) {
    TNightlyRun run;
    run.Id = id;
    run.Started = Day("14.12.2026") + EncodeTime(3, 0, 1, 0);
    run.Ended = Day("14.12.2026") + EncodeTime(3, 4, 30, 0);
    run.Folder = "C:\\Users\\Иван\\Треки";
    run.Selection = "--group «Грузовые перевозки»";
    run.Format = "kml";
    run.Trips = true;
    run.DaysExported = std::move(exported);
    run.DaysUndone = std::move(undone);
    run.DaysSkipped = std::move(skipped);
    run.Vehicles = 5;
    run.VehiclesChosen = 12;
    run.FilesWritten = 40;
    run.Errors = code ? 1 : 0;
    run.ExitCode = code;
    if (code) run.FirstError = "Программа Трассант недоступна:\nслужба не отвечает";
    return run;
}

TEST(NightlyLog, AFailedRunIsReadBackAndShownOnce) {
    TempFolder dir("nightly-log");
    const std::string path = dir.Utf8() + PathDelim + "журнал" + PathDelim + "nightly-log.txt";
    EXPECT_TRUE(UnshownFailedNightlyRuns(path).Runs.empty());
    EXPECT_EQ(UnshownFailedNightlyRuns(path).Error, "");

    ASSERT_EQ(AppendNightlyRun(path, ARun("a", 0, {Day("12.12.2026"), Day("13.12.2026")}, {})), "");
    ASSERT_EQ(AppendNightlyRun(path, ARun("b", 1, {Day("11.12.2026")},
                                         {Day("12.12.2026"), Day("13.12.2026")})),
              "");
    ASSERT_EQ(AppendNightlyRun(path, ARun("c", 0, {Day("13.12.2026")}, {},
                                         {Day("01.11.2026"), Day("02.11.2026")})),
              "");
    // Another run held the record: it did the days, nothing to tell.
    ASSERT_EQ(AppendNightlyRun(path, ARun("d", 3, {}, {})), "");

    // What a dispatcher opening the file reads.
    const std::string text = ReadText(path);
    for (const char* line :
         {"== Запуск b", "Начало: 14.12.2026 03:00:01", "Конец: 14.12.2026 03:04:30", "Код выхода: 1",
          "Папка: C:\\Users\\Иван\\Треки", "ТС: --group «Грузовые перевозки»",
          "Формат: kml, по рейсам", "Выгружены дни: 11.12.2026",
          "Не выгружены дни (будут выгружены при следующем запуске): 12.12.2026-13.12.2026",
          "Пропущены дни (старше границы --max-days): 01.11.2026-02.11.2026",
          "ТС выгружено: 5 из 12", "Записано файлов: 40", "Ошибок: 1",
          "Первая ошибка: Программа Трассант недоступна: служба не отвечает"})
        EXPECT_NE(text.find(line), std::string::npos) << line;

    TUnshownNightlyRuns unshown = UnshownFailedNightlyRuns(path);
    EXPECT_EQ(unshown.LogPath, path);
    ASSERT_EQ(unshown.Runs.size(), 2u);
    const TNightlyRun& b = unshown.Runs[0];
    EXPECT_EQ(b.Id, "b");
    EXPECT_EQ(b.ExitCode, 1);
    EXPECT_EQ(DaysText(b.DaysExported), "11.12.2026");
    EXPECT_EQ(DaysText(b.DaysUndone), "12.12.2026-13.12.2026");
    EXPECT_EQ(b.FirstError, "Программа Трассант недоступна: служба не отвечает");
    EXPECT_EQ(b.Folder, "C:\\Users\\Иван\\Треки");
    EXPECT_EQ(b.Format, "kml");
    EXPECT_TRUE(b.Trips);
    EXPECT_EQ(b.Vehicles, 5);
    EXPECT_EQ(b.VehiclesChosen, 12);
    EXPECT_EQ(b.FilesWritten, 40);
    EXPECT_EQ(double(b.Started), double(Day("14.12.2026") + EncodeTime(3, 0, 1, 0)));
    EXPECT_EQ(unshown.Runs[1].Id, "c"); // skipped days are told as well
    EXPECT_EQ(DaysText(unshown.Runs[1].DaysSkipped), "01.11.2026-02.11.2026");

    ASSERT_EQ(MarkNightlyRunShown(path, "b", Day("14.12.2026") + EncodeTime(9, 15, 0, 0)), "");
    EXPECT_NE(ReadText(path).find("Показано в окне: 14.12.2026 09:15:00"), std::string::npos);
    unshown = UnshownFailedNightlyRuns(path);
    ASSERT_EQ(unshown.Runs.size(), 1u);
    EXPECT_EQ(unshown.Runs[0].Id, "c");
    EXPECT_NE(MarkNightlyRunShown(path, "нет такого", Now()), "");
}

// Lines end as the system's editor expects (CR LF on Windows, where Notepad
// needs them), and a line break in a message does not split its line.
TEST(NightlyLog, LinesEndTheSystemsWay) {
    TempFolder dir("nightly-log");
    const std::string path = dir.Utf8() + PathDelim + "nightly-log.txt";
    ASSERT_EQ(AppendNightlyRun(path, ARun("a", 1, {}, {Day("13.12.2026")})), "");
    const std::string text = ReadText(path);
    const bool crlf = PathDelim == '\\';
    std::size_t lines = 0;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
        ++lines;
        EXPECT_EQ(at > 0 && text[at - 1] == '\r', crlf) << "line " << lines;
    }
    EXPECT_EQ(lines, 15u); // fourteen lines and the blank one that ends the record
}

// The log keeps its last records: the oldest goes when a new one comes.
TEST(NightlyLog, KeepsTheLastRecords) {
    TempFolder dir("nightly-log");
    const std::string path = dir.Utf8() + PathDelim + "nightly-log.txt";
    // A full log made at once (a record per append would write the file a thousand times).
    std::string full;
    for (std::size_t i = 0; i < kNightlyLogRecords; ++i)
        full += "== Запуск r" + std::to_string(i) + "\nКод выхода: 1\nНе выгружены дни (будут "
                "выгружены при следующем запуске): 13.12.2026\n\n";
    std::ofstream(testsupport::PathOf(path), std::ios::binary) << full;
    ASSERT_EQ(UnshownFailedNightlyRuns(path).Runs.size(), kNightlyLogRecords);

    ASSERT_EQ(AppendNightlyRun(path, ARun("new", 1, {}, {Day("13.12.2026")})), "");
    const auto runs = UnshownFailedNightlyRuns(path).Runs;
    ASSERT_EQ(runs.size(), kNightlyLogRecords);
    EXPECT_EQ(runs.front().Id, "r1");
    EXPECT_EQ(runs.back().Id, "new");
}

TEST(NightlyLog, ALogThatCannotBeWrittenIsSaidSoAndLeftAsItWas) {
    TempFolder dir("nightly-log");
    // A file where the log's folder should be.
    const std::string blocker = dir.Utf8() + PathDelim + "файл";
    std::ofstream(testsupport::PathOf(blocker)) << "x";
    const std::string error = AppendNightlyRun(blocker + PathDelim + "nightly-log.txt",
                                               ARun("a", 0, {Day("13.12.2026")}, {}));
    EXPECT_EQ(error.rfind("журнал " + blocker + PathDelim + "nightly-log.txt не записан: ", 0), 0u)
        << error;
    EXPECT_EQ(ReadText(blocker), "x");
}

} // namespace
