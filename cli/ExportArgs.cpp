/*
 * Reads the export command's words into a TExportArgs and builds its help text. ParseExportArgs
 * works in two passes: a loop that sorts each word into a flag, a repeatable value (groups,
 * devices) or a value given once, then checks across the options that pick the vehicles, the
 * period, the format and the folder. It returns at the first problem, with Error set to one
 * sentence for the user. IsExportCommandLine and WindowArgsRefusal look at the raw argv before any
 * parsing, to choose between the command and the window.
 */
#include "cli/ExportArgs.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <tuple>
#include <utility>

#include "platform/rtl/Exception.h"
#include "selection/PeriodPresets.h"

const char* const kExportUsageLine =
    "Использование: trassant-export --export (--all | --group ИМЯ | --device N)... "
    "(--period ИМЯ | --from ДАТА --to ДАТА) [--format plt|kml] [--trips] [--out ПАПКА] "
    "[--today ДАТА] [--max-days N] [--log ФАЙЛ]\n"
    "Список ТС: trassant-export --list [--group ИМЯ]\n"
    "Справка: trassant-export --export --help\n";

namespace {

const char* const kUsageHead =
    R"(Использование: trassant-export --export ТС ПЕРИОД [--format plt|kml] [--trips] [--out ПАПКА]
       trassant-export --list [--group ИМЯ]

Выгружает треки выбранных ТС за период в файлы PLT или KML без окна: с теми же
вызовами программы Трассант и с теми же именами файлов, что и выгрузка из окна.

ТС (--group и --device можно сочетать и повторять):
  --all              все ТС всех групп
                       trassant-export --export --all --period yesterday
  --group ИМЯ        все ТС группы с этим именем, как в списке окна
                     (большие и малые буквы не различаются)
                       trassant-export --export --group "Грузовые перевозки" --period today
  --device N         ТС с этим номером устройства (номера: trassant-export --list)
                       trassant-export --export --device 1234 --device 2001 --period week

Период (один из двух способов):
  --period ИМЯ       today - с начала суток, week - с начала недели,
                     month - с начала месяца, yesterday - за предыдущие сутки,
                     last-week - за предыдущую неделю, last-month - за предыдущий месяц,
                     missed-days - каждые сутки, ещё не выгруженные в эту папку с этим
                     выбором ТС, форматом и --trips, до вчерашних включительно (см. ниже)
                       trassant-export --export --all --period last-month
  --today ДАТА       день, который считать сегодняшним для --period ("дд.мм.гггг"):
                     чтобы повторить выгрузку за прошлую ночь; не позже завтрашнего
                       trassant-export --export --all --period yesterday --today 12.12.2026
  --from ДАТА --to ДАТА
                     ДАТА: "дд.мм.гггг" (с 0:00) или "дд.мм.гггг чч:мм", местное время,
                     с 01.01.1900 по 31.12.9999; конец в период не входит и должен
                     быть позже начала
                       trassant-export --export --all --from "01.03.2024 08:00" --to "02.03.2024"

Файлы:
  --format plt|kml   формат файлов, по умолчанию plt
                       trassant-export --export --all --period yesterday --format kml
  --trips            разбивать на рейсы: по файлу на каждый рейс
                       trassant-export --export --all --period yesterday --trips
  --out ПАПКА        папка, в которой создаётся папка plt или kml;
                     по умолчанию папка программы
                       trassant-export --export --all --period yesterday --out )";

const char* const kUsageMissedHead = R"(
Пропущенные дни (--period missed-days, так работает ночная выгрузка):
  каждые сутки (с 0:00 до 0:00) после последних выгруженных до вчерашних
  выгружаются по отдельности, в те же файлы, что и --period yesterday на
  следующий день. Первый запуск выгружает только вчерашние сутки. Сутки
  считаются выгруженными, только когда записаны файлы всех выбранных ТС;
  при ошибке или остановке они выгружаются при следующем запуске.
  --max-days N       не более N последних суток (по умолчанию 31); более
                     старые пропускаются и называются в итоге и в журнале
                       trassant-export --export --all --period missed-days --max-days 7
  --log ФАЙЛ         журнал запусков вместо журнала пользователя:
                     )";

const char* const kUsageMissedLog = R"(
                     в него дописывается запись о каждом запуске с missed-days
                       trassant-export --export --all --period missed-days --log )";

const char* const kUsageMissedTail = R"(
Список ТС (без выгрузки):
  --list             группы программы Трассант и их ТС с номерами устройств,
                     как в списке окна; с --group - только этой группы
                       trassant-export --list
                       trassant-export --list --group "Грузовые перевозки"

  --help             эта справка
                       trassant-export --export --help

Файлы называются <устройство>__<начало>__<конец>__<рейс>.plt (или .kml);
файл с тем же именем заменяется. Ход выгрузки и записанные файлы выводятся
в стандартный вывод, ошибки - в стандартный поток ошибок.

Имена групп, периодов и форматов можно писать в любом регистре (Yesterday, KML).
Группа без ТС - не ошибка: выгружать нечего, код выхода 0.

Коды выхода: 0 - все выбранные ТС выгружены (или выгружать нечего); 1 - программа
Трассант недоступна или ответила ошибкой, или файл не записан; 2 - неверные
параметры; 3 - такая же выгрузка пропущенных дней (та же папка, выбор ТС,
формат и --trips) уже идёт в другом процессе, этот запуск ничего не выгрузил;
)";

} // namespace

// The help is joined from pieces in a fixed order: kUsageHead ends with "--out " and
// kUsageMissedLog with "--log ", so the next piece joined in completes that example line.
// Reordering the pieces breaks those lines.
std::string ExportUsage() {
    return std::string(kUsageHead) + kUsageFolderExample + kUsageMissedHead + kUsageLogPlace +
           kUsageMissedLog + kUsageLogExample + kUsageMissedTail + kUsageStopping;
}

namespace {

// Every option of the command. The parser refuses a word that is not here, and
// a window started with one of these (but without --export) is told where it belongs.
constexpr const char* kOptionNames[] = {"--export", "--help",   "-h",     "--all",
                                        "--trips",  "--group",  "--device", "--period",
                                        "--from",   "--to",     "--format", "--out",
                                        "--list",   "--today",  "--max-days", "--log"};

// Maps a --period name, written in lower case, to the window's preset. missed-days is not among
// them and is checked on its own.
struct TPresetName {
    const char* name;
    TPeriodPreset preset;
};
constexpr TPresetName kPresets[] = {
    {"today", ppToday},         {"week", ppThisWeek},      {"month", ppThisMonth},
    {"yesterday", ppYesterday}, {"last-week", ppLastWeek}, {"last-month", ppLastMonth},
};
// Not a preset of the window's: the days the record of completed days lacks.
constexpr const char* kMissedDays = "missed-days";

// The years the host reads in a period's text; a date outside them would pass
// here and be refused by the host half-way, with its internal words.
constexpr int kFirstYear = 1900, kLastYear = 9999;

// Digits only, between minDigits and maxDigits of them.
std::optional<int> Number(const std::string& text, std::size_t minDigits, std::size_t maxDigits) {
    // Each bound is inclusive: Number("7", 1, 2) gives 7, while Number("", 1, 2) and Number("123",
    // 1, 2) give nothing. With at most nine digits the value stays below 10^9, so it cannot
    // overflow an int.
    if (text.size() < minDigits || text.size() > maxDigits) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Names typed in capitals ("KML", "Yesterday") mean the same.
std::string Lower(std::string text) {
    // Only ASCII letters change; every other byte passes through as it is, so multi-byte UTF-8
    // text is never altered.
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return text;
}

// BadForm covers a wrong shape as well as a date the calendar lacks; OutOfRange is only a
// well-formed year outside kFirstYear..kLastYear. The two get different messages in
// ParseExportArgs.
enum class TMomentRead { Ok, BadForm, OutOfRange };

// "dd.mm.yyyy" or "dd.mm.yyyy hh:mm" (day, month and hour may have one digit):
// the date and the time of day, as the pickers hold them.
TMomentRead ParseMoment(const std::string& text, TDateTime& date, TDateTime& time) {
    // Only the first blank splits date from time, so "01.03.2024 08:00" gives day "01.03.2024" and
    // clock "08:00". A trailing blank with nothing after it counts as bad form.
    std::string day = text, clock;
    if (const std::size_t blank = text.find(' '); blank != std::string::npos) {
        day = text.substr(0, blank);
        clock = text.substr(blank + 1);
        if (clock.empty()) return TMomentRead::BadForm;
    }
    // The year is everything after the second dot, so a third dot lands inside it and makes it
    // fail Number as a non-digit ("1.2.2024.5" is BadForm).
    const std::size_t dot1 = day.find('.'), dot2 = day.find('.', dot1 + 1);
    if (dot1 == std::string::npos || dot2 == std::string::npos) return TMomentRead::BadForm;
    const auto d = Number(day.substr(0, dot1), 1, 2);
    const auto m = Number(day.substr(dot1 + 1, dot2 - dot1 - 1), 1, 2);
    // More than four digits is still a year, only one that is too far off.
    const auto y = Number(day.substr(dot2 + 1), 4, 9);
    // Without a time part the moment is midnight. With one, the hour takes one or two digits but
    // the minutes exactly two: "8:05" is read, "8:5" is not.
    std::optional<int> h = 0, n = 0;
    if (!clock.empty()) {
        const std::size_t colon = clock.find(':');
        if (colon == std::string::npos) return TMomentRead::BadForm;
        h = Number(clock.substr(0, colon), 1, 2);
        n = Number(clock.substr(colon + 1), 2, 2);
    }
    if (!d || !m || !y || !h || !n || *h > 23 || *n > 59) return TMomentRead::BadForm;
    // The year is checked before EncodeDate, so 10000 is reported as out of range rather than as a
    // bad form.
    if (*y < kFirstYear || *y > kLastYear) return TMomentRead::OutOfRange;
    try {
        date = EncodeDate(*y, *m, *d);
    } catch (const Exception&) {
        return TMomentRead::BadForm; // 31.02, 00.01 ...
    }
    time = EncodeTime(*h, *n, 0, 0);
    return TMomentRead::Ok;
}

std::string Quoted(const std::string& text) {
    return "«" + text + "»";
}

} // namespace

// Reads the words after the program name; `today` is the computer's current moment, from which
// only the date is kept. An empty Error means the result can be used.
TExportArgsResult ParseExportArgs(const std::vector<std::string>& args, TDateTime today) {
    TExportArgsResult result;
    TExportArgs& a = result.Args;
    // An empty optional means the option was not given. once() fills the slot before reading its
    // value, so a second use is refused even when the first had no value.
    std::optional<std::string> period, from, to, format, out, todayText, maxDays, log;
    // The options given once, each with its value.
    const std::pair<const char*, std::optional<std::string>*> singles[] = {
        {"--period", &period}, {"--from", &from},          {"--to", &to},
        {"--format", &format}, {"--out", &out},            {"--today", &todayText},
        {"--max-days", &maxDays}, {"--log", &log}};
    // The slot for a once-only option, or null when the word is not one of them.
    const auto single = [&](const std::string& word) -> std::optional<std::string>* {
        for (const auto& [name, slot] : singles)
            if (word == name) return slot;
        return nullptr;
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string word = args[i];
        // A word starting with "--" and holding '=' is split: "--period=week" becomes the word
        // "--period" with "week" attached. A single-dash word such as "-h=1" stays whole and is
        // then refused as unknown.
        std::optional<std::string> attached; // --name=value
        if (word.rfind("--", 0) == 0)
            if (const std::size_t eq = word.find('='); eq != std::string::npos) {
                attached = word.substr(eq + 1);
                word.resize(eq);
            }
        // For options that take no value: "--trips=1" is refused rather than read as --trips.
        const auto flag = [&]() {
            if (attached) result.Error = "у параметра " + word + " не бывает значения";
            return !attached;
        };
        const auto value = [&](std::string& into) {
            if (attached) {
                into = *attached;
                return true;
            }
            // Without an attached value, the next word is taken whatever it looks like: "--out -x"
            // takes "-x" as the folder.
            if (i + 1 >= args.size()) {
                result.Error = "у параметра " + word + " нет значения";
                return false;
            }
            into = args[++i];
            return true;
        };
        const auto once = [&](std::optional<std::string>& slot) {
            if (slot) {
                result.Error = "параметр " + word + " задан дважды";
                return false;
            }
            slot.emplace();
            return value(*slot);
        };

        // Checked against the full option list before the branches below, so any dashed word not
        // in it, "-5" included, is refused and shown as it was typed, "=value" and all.
        if (word.rfind("-", 0) == 0 && !IsExportOption(word)) {
            result.Error = "неизвестный параметр " + Quoted(args[i]);
            return result;
        }
        if (word == "--export") {
            if (!flag()) return result;
        } else if (word == "--help" || word == "-h") {
            if (!flag()) return result;
            a.Help = true;
        } else if (word == "--all") {
            if (!flag()) return result;
            a.All = true;
        } else if (word == "--list") {
            if (!flag()) return result;
            a.List = true;
        } else if (word == "--trips") {
            if (!flag()) return result;
            a.Trips = true;
        } else if (word == "--group") {
            std::string name;
            if (!value(name)) return result;
            a.Groups.push_back(name);
        } else if (word == "--device") {
            std::string text;
            if (!value(text)) return result;
            // Up to ten digits, read wide: the range is checked as a whole number.
            long long n = -1;
            if (!text.empty() && text.size() <= 10 &&
                text.find_first_not_of("0123456789") == std::string::npos)
                n = std::stoll(text);
            if (n <= 0 || n > std::numeric_limits<std::int32_t>::max()) {
                result.Error = "неверный номер устройства " + Quoted(text) +
                               ": нужно целое число от 1 до 2147483647";
                return result;
            }
            a.Devices.push_back(static_cast<std::int32_t>(n));
        } else if (std::optional<std::string>* slot = single(word)) {
            if (!once(*slot)) return result;
        } else if (word.rfind("-", 0) == 0) {
            result.Error = "неизвестный параметр " + Quoted(args[i]);
            return result;
        } else {
            result.Error = "лишний аргумент " + Quoted(word) +
                           " (дата со временем пишется в кавычках: \"01.03.2024 08:00\")";
            return result;
        }
    }
    // Help wins over every check below: "--export --help" with no vehicles or period still
    // succeeds.
    if (a.Help) return result;

    // --list needs neither vehicles nor a period, so it returns before those checks and keeps only
    // Groups.
    if (a.List) {
        // The list asks for no export: an export's option with it is a slip
        // the user should hear about rather than one silently dropped.
        for (const std::string& w : args) {
            // Each word is cut at '=' only when it starts with "--", so "--period=week" is checked
            // as "--period". Values are scanned too, which makes a group value that is itself an
            // option name count as that option.
            const std::string name = w.substr(0, w.rfind("--", 0) == 0 ? w.find('=') : w.npos);
            if (IsExportOption(name) && name != "--list" && name != "--group") {
                result.Error = "--list сочетается только с --group, а не с " + name;
                return result;
            }
        }
        return result;
    }

    // The selection is either --all alone, or any mix of --group and --device, repeats allowed.
    if (a.All && (!a.Groups.empty() || !a.Devices.empty())) {
        result.Error = "--all не сочетается с --group и --device";
        return result;
    }
    if (!a.All && a.Groups.empty() && a.Devices.empty()) {
        result.Error = "не выбраны ТС: нужен --all, --group или --device";
        return result;
    }

    // The period presets count from this day. Without --today it is the computer's date, with the
    // time of day dropped.
    a.Today = DateOf(today);
    if (todayText) {
        TDateTime date, time;
        // --today must read as a bare date: the blank check refuses "12.12.2026 08:00" even though
        // ParseMoment accepts it.
        if (ParseMoment(*todayText, date, time) != TMomentRead::Ok ||
            todayText->find(' ') != std::string::npos) {
            result.Error = "неверная дата " + Quoted(*todayText) + " у --today: нужно \"дд.мм.гггг\"";
            return result;
        }
        // A day ahead is still some time zone's today; further is a slip,
        // which would export days that have not happened.
        if (date > IncDay(DateOf(today), 1)) {
            result.Error = "дата " + Quoted(*todayText) +
                           " у --today позже завтрашней по часам компьютера (" +
                           ToUtf8(FormatDateTime(u"dd.mm.yyyy", DateOf(today))) + ")";
            return result;
        }
        a.Today = date;
    }
    // Worked out before the conflict checks, so the messages can name missed-days when it is the
    // period given.
    a.MissedDays = period && Lower(*period) == kMissedDays;
    if (period && (from || to)) {
        result.Error = a.MissedDays ? "--period missed-days не сочетается с --from и --to: "
                                      "дни выгрузки берутся из записи выгруженных дней"
                                    : "--period не сочетается с --from и --to";
        return result;
    }
    if (todayText && !period) {
        result.Error = "--today задаётся только с --period: с --from и --to даты уже названы";
        return result;
    }
    // --max-days and --log only make sense with missed-days; the error names --max-days when both
    // are given.
    if (!a.MissedDays && (maxDays || log)) {
        result.Error = std::string(maxDays ? "--max-days" : "--log") +
                       " задаётся только с --period missed-days";
        return result;
    }
    if (maxDays) {
        // Nine digits keeps Number from overflowing before the bound is compared; "0" and
        // "007"-style values outside the range are refused by the same message.
        const auto n = Number(*maxDays, 1, 9);
        if (!n || *n < 1 || *n > kMaxDaysLimit) {
            result.Error = "неверное число дней " + Quoted(*maxDays) +
                           " у --max-days: нужно целое число от 1 до " +
                           std::to_string(kMaxDaysLimit);
            return result;
        }
        a.MaxDays = *n;
    }
    if (log) {
        if (log->empty()) {
            result.Error = "у параметра --log пустое имя файла";
            return result;
        }
        a.Log = *log;
    }
    // The command replaces these dates for each day it exports; yesterday, from midnight to
    // midnight, stands for the first run's single day.
    if (a.MissedDays) {
        // Yesterday, the first run's day; the command sets each day's period itself.
        const TPeriodDates dates = PresetPeriod(ppYesterday, a.Today);
        a.DateBegin = dates.Begin;
        a.DateEnd = dates.End;
        a.TimeBegin = a.TimeEnd = 0.0;
    } else if (period) {
        const TPresetName* found = nullptr;
        for (const TPresetName& p : kPresets)
            if (Lower(*period) == p.name) found = &p;
        if (!found) {
            result.Error = "неизвестный период " + Quoted(*period) +
                           ": today, week, month, yesterday, last-week, last-month или missed-days";
            return result;
        }
        const TPeriodDates dates = PresetPeriod(found->preset, a.Today);
        a.DateBegin = dates.Begin;
        a.DateEnd = dates.End;
        a.TimeBegin = a.TimeEnd = 0.0;
    } else if (from || to) {
        // Both ends are needed; the message names whichever one is present without the other.
        if (!from || !to) {
            result.Error = from ? "--from задан без --to" : "--to задан без --from";
            return result;
        }
        // Each tuple holds pointers into `a`, so ParseMoment writes straight into the begin or end
        // fields, even though the tuple itself is a copy.
        for (auto [text, name, date, time] :
             {std::tuple{*from, "--from", &a.DateBegin, &a.TimeBegin},
              std::tuple{*to, "--to", &a.DateEnd, &a.TimeEnd}})
            switch (ParseMoment(text, *date, *time)) {
            case TMomentRead::Ok:
                break;
            case TMomentRead::BadForm:
                result.Error = std::string("неверная дата ") + Quoted(text) + " у " + name +
                               ": нужно \"дд.мм.гггг\" или \"дд.мм.гггг чч:мм\"";
                return result;
            case TMomentRead::OutOfRange:
                result.Error = std::string("дата ") + Quoted(text) + " у " + name +
                               " вне допустимых: программа Трассант принимает даты с 01.01." +
                               std::to_string(kFirstYear) + " по 31.12." +
                               std::to_string(kLastYear);
                return result;
            }
        // The end is excluded from the period, so it must come strictly later: "01.03.2024 08:00"
        // to "02.03.2024" passes (midnight of the 2nd), and equal moments are refused.
        if (CombineDateTime(a.DateEnd, a.TimeEnd) <= CombineDateTime(a.DateBegin, a.TimeBegin)) {
            result.Error = "конец периода " + Quoted(*to) + " не позже его начала " + Quoted(*from);
            return result;
        }
    } else {
        result.Error = "не задан период: нужен --period или --from и --to";
        return result;
    }

    // Without --format, Kml keeps whatever TExportArgs starts with. Only "plt" or "kml" are
    // accepted, in any case.
    if (format) {
        const std::string name = Lower(*format);
        if (name != "plt" && name != "kml") {
            result.Error = "неизвестный формат " + Quoted(*format) + ": plt или kml";
            return result;
        }
        a.Kml = name == "kml";
    }
    if (out) {
        if (out->empty()) {
            result.Error = "у параметра --out пустая папка";
            return result;
        }
        a.Out = *out;
    }
    return result;
}

// An exact match against kOptionNames, so callers strip "=value" first; "--period=week" on its own
// is not an option here.
bool IsExportOption(const std::string& word) {
    return std::any_of(std::begin(kOptionNames), std::end(kOptionNames),
                       [&](const char* name) { return word == name; });
}

// Any of these four words anywhere on the line makes the program the command. Only exact words
// count: "--export=1" is not one, and falls to WindowArgsRefusal instead.
bool IsExportCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--export") == 0 || std::strcmp(argv[i], "--list") == 0 ||
            std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    return false;
}

// Looks only at the first argument: an empty result means no arguments at all. Otherwise the
// message tells an export option, an unknown dashed word and a plain word apart.
std::string WindowArgsRefusal(int argc, char** argv) {
    if (argc < 2) return {};
    const std::string word = argv[1];
    std::string name = word;
    if (name.rfind("--", 0) == 0) name = name.substr(0, name.find('='));
    const std::string help = "; справка о выгрузке без окна: trassant-export --export --help";
    if (IsExportOption(name))
        return "параметр " + Quoted(word) + " задаётся только вместе с --export" + help;
    if (word.rfind("-", 0) == 0)
        return "неизвестный параметр " + Quoted(word) + ": окно программы параметров не принимает" +
               help;
    return "лишний аргумент " + Quoted(word) + ": окно программы аргументов не принимает" + help;
}
