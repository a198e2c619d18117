// The export command's arguments, its choice of vehicles and its console
// output, without a host: every option, every refusal with its message and the
// exit code the command ends with.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/ExportArgs.h"
#include "cli/ExportCommand.h"
#include "platform/rtl/DateTime.h"

namespace {

// A Wednesday, so that every preset reaches into another week or month.
const TDateTime kToday = EncodeDate(2010, 4, 14);

// Splits on blanks and drops the empty words that runs of blanks would make. '|' turns into a
// blank inside its word, so "--from 01.03.2010|08:30" gives {"--from", "01.03.2010 08:30"}, as a
// quoted argument would on a real command line.
std::vector<std::string> Words(const std::string& line) {
    // Blank-separated; '|' stands for a blank inside one word.
    std::vector<std::string> words;
    std::string word;
    // The appended blank ends the last word, so it is pushed like the others.
    for (char c : line + " ") {
        if (c == ' ') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c == '|' ? ' ' : c;
        }
    }
    return words;
}

// Formats a date and time together as "dd.mm.yyyy hh:nn", so both ends of a period read alike in
// Describe.
std::string Moment(TDateTime date, TDateTime time) {
    return ToUtf8(FormatDateTime(u"dd.mm.yyyy hh:nn", CombineDateTime(date, time)));
}

// What one stream of this process receives while `run` runs.
class Captured {
public:
    // All stdio buffers are flushed first, so output written before the capture does not land in
    // the file. The original descriptor is duplicated and kept in saved_ so Text can put it back.
    explicit Captured(int fd) : fd_(fd), file_(std::tmpfile()) {
        std::fflush(nullptr);
        saved_ = ::dup(fd_);
        ::dup2(::fileno(file_), fd_);
    }
    // Flushes again so buffered output from the run reaches the temporary file, restores the
    // stream, then reads the file from its start. It closes saved_ and file_, so it must be called
    // exactly once.
    std::string Text() {
        std::fflush(nullptr);
        ::dup2(saved_, fd_);
        ::close(saved_);
        std::string text;
        std::rewind(file_);
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, file_)) > 0;)
            text.append(buf, n);
        std::fclose(file_);
        return text;
    }

private:
    int fd_, saved_;
    std::FILE* file_;
};

struct CommandRun {
    int code;
    std::string out, err;
};
// Prepends the program name and ends argv with a null, the shape main receives. argv points into
// the strings of owned, so owned must not change once argv is built.
CommandRun RunCommand(const std::vector<std::string>& words) {
    std::vector<std::string> owned{"trassant-export"};
    owned.insert(owned.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& w : owned)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    // Both streams are captured for the whole command, so RunCommand can check that a refusal
    // writes nothing to stdout.
    Captured out(STDOUT_FILENO), err(STDERR_FILENO);
    const int code = RunExportCommand(static_cast<int>(owned.size()), argv.data());
    CommandRun r{code, "", ""};
    r.err = err.Text();
    r.out = out.Text();
    return r;
}

struct GoodCase {
    const char* args;
    // What the arguments come to, as "vehicles | period | format trips | out".
    const char* parsed;
};

std::string Describe(const TExportArgs& a) {
    std::string s = a.All ? "all" : "";
    for (const std::string& g : a.Groups)
        s += (s.empty() ? "" : " ") + ("g:" + g);
    for (std::int32_t d : a.Devices)
        s += (s.empty() ? "" : " ") + ("d:" + std::to_string(d));
    s += " | " + Moment(a.DateBegin, a.TimeBegin) + " - " + Moment(a.DateEnd, a.TimeEnd);
    s += std::string(" | ") + (a.Kml ? "kml" : "plt") + (a.Trips ? " trips" : "");
    s += " | " + a.Out;
    return s;
}

// Each period ends at midnight after its last day. With today 14.04.2010: week runs from Monday
// 12.04 to 15.04 00:00; last-week from 05.04 to 12.04; month from 01.04 to 15.04; and last-month
// from 01.03 to 01.04. With --today 01.03.2010, yesterday becomes 28.02.
TEST(ExportArgs, EachOptionComesToWhatItSays) {
    const GoodCase cases[] = {
        {"--export --all --period yesterday", "all | 13.04.2010 00:00 - 14.04.2010 00:00 | plt | "},
        {"--export --all --period today", "all | 14.04.2010 00:00 - 15.04.2010 00:00 | plt | "},
        {"--export --all --period week", "all | 12.04.2010 00:00 - 15.04.2010 00:00 | plt | "},
        {"--export --all --period month", "all | 01.04.2010 00:00 - 15.04.2010 00:00 | plt | "},
        {"--export --all --period last-week", "all | 05.04.2010 00:00 - 12.04.2010 00:00 | plt | "},
        {"--export --all --period last-month",
         "all | 01.03.2010 00:00 - 01.04.2010 00:00 | plt | "},
        {"--export --group Резерв --device 42 --group Грузовые|перевозки --device 7 --period today",
         "g:Резерв g:Грузовые перевозки d:42 d:7 | 14.04.2010 00:00 - 15.04.2010 00:00 | plt | "},
        {"--export --device 2147483647 --from 01.03.2010|08:30 --to 02.03.2010",
         "d:2147483647 | 01.03.2010 08:30 - 02.03.2010 00:00 | plt | "},
        {"--export --all --from=1.3.2010|9:05 --to=01.03.2010|09:06",
         "all | 01.03.2010 09:05 - 01.03.2010 09:06 | plt | "},
        {"--export --all --period yesterday --format kml --trips --out /srv/треки",
         "all | 13.04.2010 00:00 - 14.04.2010 00:00 | kml trips | /srv/треки"},
        {"--export --all --period yesterday --format=plt --out=rel/dir",
         "all | 13.04.2010 00:00 - 14.04.2010 00:00 | plt | rel/dir"},
        // --export anywhere on the line.
        {"--all --period yesterday --export", "all | 13.04.2010 00:00 - 14.04.2010 00:00 | plt | "},
        // Names in capitals mean the same.
        {"--export --all --period Yesterday --format KML",
         "all | 13.04.2010 00:00 - 14.04.2010 00:00 | kml | "},
        {"--export --all --period=LAST-WEEK --format=Plt",
         "all | 05.04.2010 00:00 - 12.04.2010 00:00 | plt | "},
        // The first and the last day the host takes.
        {"--export --all --from 01.01.1900 --to 31.12.9999|23:59",
         "all | 01.01.1900 00:00 - 31.12.9999 23:59 | plt | "},
        // --today moves every preset; tomorrow is still taken (another time zone's today).
        {"--export --all --period yesterday --today 01.03.2010",
         "all | 28.02.2010 00:00 - 01.03.2010 00:00 | plt | "},
        {"--export --all --period last-month --today 15.04.2010",
         "all | 01.03.2010 00:00 - 01.04.2010 00:00 | plt | "},
        // The catch-up's own period is yesterday, its first run's day.
        {"--export --all --period Missed-Days --today 10.01.2010 --format kml",
         "all | 09.01.2010 00:00 - 10.01.2010 00:00 | kml | "},
    };
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.args);
        // The parser gets the words without the program name and is given kToday, so the expected
        // dates do not depend on the day the test runs.
        const TExportArgsResult r = ParseExportArgs(Words(c.args), kToday);
        EXPECT_EQ(r.Error, "");
        EXPECT_FALSE(r.Args.Help);
        EXPECT_EQ(Describe(r.Args), c.parsed);
    }
}

// Defaults shown by the first rows: MaxDays 31, no log, and Today equal to the day passed to the
// parser. MissedDays is set only by the missed-days period.
TEST(ExportArgs, MissedDaysTakesItsBoundAndLogOrTheirDefaults) {
    const struct {
        const char* args;
        bool missed;
        int maxDays;
        const char* log;
        TDateTime today;
    } cases[] = {
        {"--export --all --period yesterday", false, 31, "", kToday},
        {"--export --all --period missed-days", true, 31, "", kToday},
        {"--export --all --period missed-days --max-days 1 --log /tmp/ж.txt --today 02.01.2010",
         true, 1, "/tmp/ж.txt", EncodeDate(2010, 1, 2)},
        {"--export --all --period=missed-days --max-days=3660 --today=15.04.2010", true, 3660, "",
         EncodeDate(2010, 4, 15)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const TExportArgsResult r = ParseExportArgs(Words(c.args), kToday);
        ASSERT_EQ(r.Error, "");
        EXPECT_EQ(r.Args.MissedDays, c.missed);
        EXPECT_EQ(r.Args.MaxDays, c.maxDays);
        EXPECT_EQ(r.Args.Log, c.log);
        EXPECT_EQ(double(r.Args.Today), double(c.today));
    }
}

// Days that have not happened are not exported: --today at most one day
// after the machine's clock, as the command itself reads the clock.
TEST(ExportArgs, TodayPastTomorrowIsRefused) {
    // Tomorrow from kToday is 15.04.2010, so 16.04 is refused and 15.04 is still accepted.
    EXPECT_EQ(ParseExportArgs(Words("--export --all --period missed-days --today 16.04.2010"), kToday)
                  .Error,
              "дата «16.04.2010» у --today позже завтрашней по часам компьютера (14.04.2010)");
    EXPECT_EQ(ParseExportArgs(Words("--export --all --period missed-days --today 15.04.2010"), kToday)
                  .Error,
              "");
    // The command reads the machine's clock, not kToday, so the refused date is derived from
    // Date(): two days ahead is always past tomorrow.
    const std::string dayAfterTomorrow = ToUtf8(FormatDateTime(u"dd.mm.yyyy", IncDay(Date(), 2)));
    const CommandRun r =
        RunCommand(Words("--export --all --period missed-days --today " + dayAfterTomorrow));
    EXPECT_EQ(r.code, kExitBadArguments);
    EXPECT_NE(r.err.find("«" + dayAfterTomorrow + "» у --today позже завтрашней"), std::string::npos)
        << r.err;
}

TEST(ExportArgs, HelpPrintsTheUsageWithAnExampleForEachOptionAndEndsWithZero) {
    // The third line shows help taking precedence over an invalid period. In every case the usage
    // goes to stdout alone, and the exit code is zero.
    for (const char* args : {"--export --help", "--help", "--export -h --period nonsense"}) {
        SCOPED_TRACE(args);
        const CommandRun r = RunCommand(Words(args));
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, ExportUsage());
    }
    // Each example is checked as a substring, so the usage text around it may change freely.
    const std::string usage = ExportUsage();
    // Every option has an example line of its own.
    for (const std::string& example : std::vector<std::string>{
             "--export --all --period yesterday\n", "--group \"Грузовые перевозки\"", "--device 1234",
          "--period last-month\n", "--from \"01.03.2024 08:00\" --to", "--format kml\n",
          "--trips\n", std::string("--out ") + kUsageFolderExample, "--export --help\n",
          "trassant-export --list\n", "--list --group \"Грузовые перевозки\"\n",
          "--period yesterday --today 12.12.2026\n", "--period missed-days --max-days 7\n",
          std::string("--period missed-days --log ") + kUsageLogExample})
        EXPECT_NE(usage.find(example), std::string::npos) << example;
    // The system's own: its folders in the examples, its ways to stop a run.
    EXPECT_NE(usage.find(kUsageStopping), std::string::npos);
    EXPECT_NE(usage.find(kUsageLogPlace), std::string::npos);
    EXPECT_NE(usage.find("3 - такая же выгрузка пропущенных дней"), std::string::npos);
    EXPECT_NE(usage.find("Ctrl+C"), std::string::npos);
}

// --list combines only with --group; any other option is refused by name, and --list itself takes
// no value.
TEST(ExportArgs, ListTakesOnlyGroups) {
    const struct {
        const char* args;
        const char* error;
        std::vector<std::string> groups;
    } cases[] = {
        {"--list", "", {}},
        {"--list --group Резерв --group=Такси", "", {"Резерв", "Такси"}},
        {"--export --list", "--list сочетается только с --group, а не с --export", {}},
        {"--list --all", "--list сочетается только с --group, а не с --all", {}},
        {"--list --device 3", "--list сочетается только с --group, а не с --device", {}},
        {"--list --period=today", "--list сочетается только с --group, а не с --period", {}},
        {"--list=x", "у параметра --list не бывает значения", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const TExportArgsResult r = ParseExportArgs(Words(c.args), kToday);
        EXPECT_EQ(r.Error, c.error);
        // An empty expected message means the line is accepted, so only then are the flag and the
        // groups checked.
        if (!*c.error) {
            EXPECT_TRUE(r.Args.List);
            EXPECT_EQ(r.Args.Groups, c.groups);
        }
    }
}

// Cases show which check wins: with no vehicles chosen, that refusal comes before a missing
// period. 31.02 and 24:00 are invalid calendar values; 2147483648 is one past the largest int32;
// --max-days takes 1 to 3660. A time written as a separate word is refused as an extra argument,
// with a hint to quote it.
TEST(ExportArgs, EachRefusalSaysWhatIsWrongAndEndsWithTwo) {
    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"--export", "не выбраны ТС: нужен --all, --group или --device"},
        {"--export --period yesterday", "не выбраны ТС: нужен --all, --group или --device"},
        {"--export --all --group Резерв --period today",
         "--all не сочетается с --group и --device"},
        {"--export --all --device 42 --period today", "--all не сочетается с --group и --device"},
        {"--export --all", "не задан период: нужен --period или --from и --to"},
        {"--export --all --period tomorrow",
         "неизвестный период «tomorrow»: today, week, month, yesterday, last-week, last-month или missed-days"},
        {"--export --all --period today --from 01.03.2010 --to 02.03.2010",
         "--period не сочетается с --from и --to"},
        {"--export --all --period today --period week", "параметр --period задан дважды"},
        {"--export --all --from 01.03.2010", "--from задан без --to"},
        {"--export --all --to 01.03.2010", "--to задан без --from"},
        {"--export --all --from 31.02.2010 --to 01.03.2010",
         "неверная дата «31.02.2010» у --from: нужно \"дд.мм.гггг\" или \"дд.мм.гггг чч:мм\""},
        {"--export --all --from 01.03.2010|24:00 --to 02.03.2010",
         "неверная дата «01.03.2010 24:00» у --from: нужно \"дд.мм.гггг\" или \"дд.мм.гггг "
         "чч:мм\""},
        {"--export --all --from 01.03.2010 --to 2010-03-02",
         "неверная дата «2010-03-02» у --to: нужно \"дд.мм.гггг\" или \"дд.мм.гггг чч:мм\""},
        {"--export --all --from 01.03.2010 --to 01.03.10",
         "неверная дата «01.03.10» у --to: нужно \"дд.мм.гггг\" или \"дд.мм.гггг чч:мм\""},
        // Dates the host would refuse half-way are refused here, as dates.
        {"--export --all --from 31.12.1899|23:59 --to 01.03.2010",
         "дата «31.12.1899 23:59» у --from вне допустимых: программа Трассант принимает даты с "
         "01.01.1900 по 31.12.9999"},
        {"--export --all --from 01.03.0000 --to 01.03.2010",
         "дата «01.03.0000» у --from вне допустимых: программа Трассант принимает даты с "
         "01.01.1900 по 31.12.9999"},
        {"--export --all --from 01.03.2010 --to 01.01.10000",
         "дата «01.01.10000» у --to вне допустимых: программа Трассант принимает даты с "
         "01.01.1900 по 31.12.9999"},
        {"--export --all --from 01.03.2010|08:00 --to 01.03.2010|08:00",
         "конец периода «01.03.2010 08:00» не позже его начала «01.03.2010 08:00»"},
        {"--export --all --from 02.03.2010 --to 01.03.2010|23:59",
         "конец периода «01.03.2010 23:59» не позже его начала «02.03.2010»"},
        {"--export --all --period today --format gpx", "неизвестный формат «gpx»: plt или kml"},
        {"--export --all --period today --format KMZ", "неизвестный формат «KMZ»: plt или kml"},
        {"--export --all --period today --format plt --format kml",
         "параметр --format задан дважды"},
        {"--export --device abc --period today",
         "неверный номер устройства «abc»: нужно целое число от 1 до 2147483647"},
        {"--export --device 0 --period today",
         "неверный номер устройства «0»: нужно целое число от 1 до 2147483647"},
        {"--export --device -5 --period today",
         "неверный номер устройства «-5»: нужно целое число от 1 до 2147483647"},
        {"--export --device 2147483648 --period today",
         "неверный номер устройства «2147483648»: нужно целое число от 1 до 2147483647"},
        {"--export --all --period today --group", "у параметра --group нет значения"},
        {"--export --all --period", "у параметра --period нет значения"},
        {"--export --all --trips=1 --period today", "у параметра --trips не бывает значения"},
        {"--export --all --period today --out=", "у параметра --out пустая папка"},
        {"--export --all --period today --out a --out b", "параметр --out задан дважды"},
        {"--export --all --period today --verbose", "неизвестный параметр «--verbose»"},
        {"--export --all --period today -x", "неизвестный параметр «-x»"},
        {"--export --all --from 01.03.2010 08:00 --to 02.03.2010",
         "лишний аргумент «08:00» (дата со временем пишется в кавычках: \"01.03.2024 08:00\")"},
        // The catch-up takes its days from the record, and its bound as a number.
        {"--export --all --period missed-days --from 01.03.2010 --to 02.03.2010",
         "--period missed-days не сочетается с --from и --to: дни выгрузки берутся из записи "
         "выгруженных дней"},
        {"--export --all --period missed-days --max-days 0",
         "неверное число дней «0» у --max-days: нужно целое число от 1 до 3660"},
        {"--export --all --period missed-days --max-days семь",
         "неверное число дней «семь» у --max-days: нужно целое число от 1 до 3660"},
        {"--export --all --period missed-days --max-days -3",
         "неверное число дней «-3» у --max-days: нужно целое число от 1 до 3660"},
        {"--export --all --period missed-days --max-days 3661",
         "неверное число дней «3661» у --max-days: нужно целое число от 1 до 3660"},
        {"--export --all --period yesterday --max-days 5",
         "--max-days задаётся только с --period missed-days"},
        {"--export --all --period yesterday --log j.txt",
         "--log задаётся только с --period missed-days"},
        {"--export --all --period missed-days --log=", "у параметра --log пустое имя файла"},
        // --today: a day, and not one past tomorrow by the machine's clock (14.04.2010 here).
        {"--export --all --period missed-days --today 2010-04-13",
         "неверная дата «2010-04-13» у --today: нужно \"дд.мм.гггг\""},
        {"--export --all --period yesterday --today 31.04.2010",
         "неверная дата «31.04.2010» у --today: нужно \"дд.мм.гггг\""},
        {"--export --all --period yesterday --today 13.04.2010|08:00",
         "неверная дата «13.04.2010 08:00» у --today: нужно \"дд.мм.гггг\""},
        {"--export --all --from 01.03.2010 --to 02.03.2010 --today 01.03.2010",
         "--today задаётся только с --period: с --from и --to даты уже названы"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // Every refusal here is independent of the current day, so the command, which reads the
        // real clock, must print the same message as the parser given kToday.
        EXPECT_EQ(ParseExportArgs(Words(c.args), kToday).Error, c.message);
        const CommandRun r = RunCommand(Words(c.args));
        EXPECT_EQ(r.code, kExitBadArguments);
        EXPECT_EQ(r.out, "");
        // The whole stderr is the program prefix, the message, a newline and the short usage line,
        // with nothing else.
        EXPECT_EQ(r.err, std::string("trassant-export: ") + c.message + "\n" + kExportUsageLine);
    }
}

// The window takes no arguments: the command line is the command's when it has
// --export or asks for help, and any other word is refused, named, in one line.
TEST(WindowArgs, AnArgumentWithoutExportIsRefusedByName) {
    const struct {
        const char* args;
        bool command;
        const char* refusal; // for a command line that is not the command's
    } cases[] = {
        {"", false, ""},
        {"--export", true, ""},
        {"--all --export --period today", true, ""},
        {"--help", true, ""},
        {"--all -h", true, ""},
        {"--list", true, ""},
        {"--expotr", false,
         "неизвестный параметр «--expotr»: окно программы параметров не принимает; справка о "
         "выгрузке без окна: trassant-export --export --help"},
        {"-export --all", false,
         "неизвестный параметр «-export»: окно программы параметров не принимает; справка о "
         "выгрузке без окна: trassant-export --export --help"},
        {"--all --period yesterday", false,
         "параметр «--all» задаётся только вместе с --export; справка о выгрузке без окна: "
         "trassant-export --export --help"},
        {"--format=kml", false,
         "параметр «--format=kml» задаётся только вместе с --export; справка о выгрузке без окна: "
         "trassant-export --export --help"},
        {"track.plt", false,
         "лишний аргумент «track.plt»: окно программы аргументов не принимает; справка о выгрузке "
         "без окна: trassant-export --export --help"},
    };
    // A line counts as the command's when --export, --help, -h or --list appears anywhere in it.
    // Otherwise the refusal names the offending word with one of three reasons: unknown option,
    // export-only option, or extra argument.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        std::vector<std::string> owned{"trassant-export"};
        for (const std::string& w : Words(c.args))
            owned.push_back(w);
        std::vector<char*> argv;
        for (std::string& w : owned)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        const int argc = static_cast<int>(owned.size());
        EXPECT_EQ(IsExportCommandLine(argc, argv.data()), c.command);
        // The refusal is checked only for lines that are not the command's. An empty line has an
        // empty refusal, because the window takes nothing.
        if (!c.command) {
            EXPECT_EQ(WindowArgsRefusal(argc, argv.data()), c.refusal);
        }
    }
}

// The fleet of these cases: groups A (vehicles 1, 2), Бёрк (3), C (none) and
// Ёлки (none).
TFleetList Fleet() {
    TFleetList f;
    // Items is flat: each group header is followed by its vehicles, and headers carry device 0.
    // GroupFileNames holds one name per header, in the same order.
    f.Items = {{true, u"A", 0, false},    {false, u"a1", 1, false}, {false, u"a2", 2, false},
               {true, u"Бёрк", 0, false}, {false, u"b3", 3, false}, {true, u"C", 0, false},
               {true, u"Ёлки", 0, false}};
    f.GroupFileNames = {u"a.grp", u"b.grp", u"c.grp", u"d.grp"};
    return f;
}
// One character per item: '#' for a header, 'x' for a ticked vehicle, '.' for an unticked one. So
// "#xx#x##" means all three vehicles are ticked.
std::string Ticks(const TFleetList& f) {
    std::string s;
    for (const TFleetItem& i : f.Items)
        s += i.Header ? '#' : i.Checked ? 'x' : '.';
    return s;
}

// Groups and devices add up. "--device 2 --group A" ticks only A's two vehicles, because device 2
// is already in A. Group names match regardless of case, Cyrillic and Ё included, but a trailing
// blank makes a different name. An unknown group refusal lists every group; an unknown device
// refusal points to --list.
TEST(ExportChoice, GroupsAndDevicesTickTheirVehiclesAndAnUnknownOneIsRefused) {
    const char* const kGroups = "группы программы Трассант: «A», «Бёрк», «C», «Ёлки»";
    const struct {
        const char* vehicles;
        const char* ticks;   // after the choice, when it is accepted
        std::string refusal; // else
        const char* nothing; // the line of a choice without vehicles
    } cases[] = {
        {"--all", "#xx#x##", "", ""},
        {"--group A", "#xx#.##", "", ""},
        {"--device 3", "#..#x##", "", ""},
        {"--group A --device 3", "#xx#x##", "", ""},
        {"--device 2 --group A", "#xx#.##", "", ""},
        // A group's name in any case, Cyrillic and Ё included; otherwise as it is.
        {"--group a", "#xx#.##", "", ""},
        {"--group БЁРК", "#..#x##", "", ""},
        {"--group бёрк", "#..#x##", "", ""},
        {"--group Бёрк|", "", std::string("нет группы «Бёрк »; ") + kGroups, ""},
        // Groups without vehicles: nothing to export, not a refusal.
        {"--group C", "#..#.##", "", "Выгружать нечего: в группе «C» нет ни одного ТС."},
        {"--group c --group ёлки", "#..#.##", "",
         "Выгружать нечего: в группах «C», «Ёлки» нет ни одного ТС."},
        {"--group a1", "", std::string("нет группы «a1»; ") + kGroups, ""},
        {"--group A --group X", "", std::string("нет группы «X»; ") + kGroups, ""},
        {"--device 1 --device 9", "",
         "нет ТС с номером устройства 9; ТС и их номера устройств: trassant-export --list", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vehicles);
        // The fixed prefix makes parsing succeed, so only the vehicle part of each line varies.
        const TExportArgsResult r =
            ParseExportArgs(Words(std::string("--export --period today ") + c.vehicles), kToday);
        ASSERT_EQ(r.Error, "");
        TFleetList fleet = Fleet();
        const TVehicleChoice choice = ChooseVehicles(fleet, r.Args);
        EXPECT_EQ(choice.Refusal, c.refusal);
        EXPECT_EQ(choice.Nothing, c.nothing);
        // Ticks are compared only for accepted choices; the fleet left by a refusal is not
        // asserted.
        if (*c.ticks) {
            EXPECT_EQ(Ticks(fleet), c.ticks);
        }
    }
    // An empty fleet with --all gives the nothing-to-export line, not a refusal.
    TFleetList empty;
    TExportArgs all;
    all.All = true;
    const TVehicleChoice none = ChooseVehicles(empty, all);
    EXPECT_EQ(none.Refusal, "");
    EXPECT_EQ(none.Nothing, "Выгружать нечего: у программы Трассант нет ни одного ТС.");
}

// Device numbers are right-aligned to the widest one after a two-blank indent. Here 12345 sets the
// width to five, so device 1 prints as "      1". Filtering by group ignores case and keeps fleet
// order: {"c", "A"} lists A before C. An unknown group gives empty text and a refusal naming every
// group.
TEST(ExportChoice, TheListShowsEachGroupWithItsVehiclesAndTheirDevices) {
    TFleetList fleet = Fleet();
    // Items[2] is vehicle a2 of group A.
    fleet.Items[2].Device = 12345; // the device column is as wide as the widest number
    const std::string whole = "A\n"
                              "      1  a1\n"
                              "  12345  a2\n"
                              "Бёрк\n"
                              "      3  b3\n"
                              "C\n"
                              "  (нет ТС)\n"
                              "Ёлки\n"
                              "  (нет ТС)\n";
    EXPECT_EQ(ListFleet(fleet, {}).Text, whole);
    EXPECT_EQ(ListFleet(fleet, {"бёрк"}).Text, "Бёрк\n      3  b3\n");
    EXPECT_EQ(ListFleet(fleet, {"c", "A"}).Text, "A\n      1  a1\n  12345  a2\nC\n  (нет ТС)\n");
    const TFleetListing unknown = ListFleet(fleet, {"Такси"});
    EXPECT_EQ(unknown.Text, "");
    EXPECT_EQ(unknown.Refusal,
              "нет группы «Такси»; группы программы Трассант: «A», «Бёрк», «C», «Ёлки»");
    EXPECT_EQ(ListFleet(TFleetList{}, {}).Text, "У программы Трассант нет ни одной группы.\n");
}

} // namespace
