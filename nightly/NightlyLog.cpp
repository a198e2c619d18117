#include "nightly/NightlyLog.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

#include "nightly/NightlyDays.h"
#include "nightly/NightlyFiles.h"
#include "nightly/NightlyState.h"
#include "nightly/TextLines.h"
#include "platform/win/Files.h"

namespace {

// A record starts with this line and runs to the next one: what a reader
// (the window, a dispatcher) finds each run by.
const char* const kRecordStart = "== Запуск ";

// The names of the record's lines, as a dispatcher reads them.
const char* const kStarted = "Начало: ";
const char* const kEnded = "Конец: ";
const char* const kCode = "Код выхода: ";
const char* const kFolder = "Папка: ";
const char* const kSelection = "ТС: ";
const char* const kFormat = "Формат: ";
const char* const kExported = "Выгружены дни: ";
const char* const kUndone = "Не выгружены дни (будут выгружены при следующем запуске): ";
const char* const kSkipped = "Пропущены дни (старше границы --max-days): ";
const char* const kVehicles = "ТС выгружено: ";
const char* const kFiles = "Записано файлов: ";
const char* const kErrors = "Ошибок: ";
const char* const kFirstError = "Первая ошибка: ";
const char* const kShown = "Показано в окне: ";

std::string MomentText(TDateTime t) {
    return ToUtf8(FormatDateTime(u"dd.mm.yyyy hh:nn:ss", t));
}

std::optional<TDateTime> ParseMoment(const std::string& text) {
    // "dd.mm.yyyy hh:nn:ss"
    if (text.size() != 19 || text[10] != ' ' || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    const auto day = ParseDayText(text.substr(0, 10));
    if (!day) return std::nullopt;
    int v[3] = {0, 0, 0};
    for (int p = 0; p < 3; ++p)
        for (int i = 0; i < 2; ++i) {
            const char c = text[static_cast<std::size_t>(11 + p * 3 + i)];
            if (c < '0' || c > '9') return std::nullopt;
            v[p] = v[p] * 10 + (c - '0');
        }
    if (v[0] > 23 || v[1] > 59 || v[2] > 59) return std::nullopt;
    return TDateTime(*day + EncodeTime(v[0], v[1], v[2], 0));
}

std::string OneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

// A count the log wrote; 0 for a text that is not one (a log edited by hand).
std::int32_t Count(const std::string& text) {
    std::int32_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9' || n > 100000000) return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

std::vector<TDateTime> ParseDays(const std::string& text) {
    std::vector<TDateTime> days;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(", ", at);
        if (end == std::string::npos) end = text.size();
        const std::string part = text.substr(at, end - at);
        const std::size_t dash = part.find('-');
        const auto first = ParseDayText(part.substr(0, dash));
        const auto last = dash == std::string::npos ? first : ParseDayText(part.substr(dash + 1));
        if (first && last)
            for (TDateTime d = *first; d <= *last; d = IncDay(d, 1))
                days.push_back(d);
        at = end + 2;
    }
    return days;
}

// The log as its records' lines, each record from its start line to the line
// before the next; lines before the first start (a log edited by hand) make
// a record of their own, kept as they are.
std::vector<std::vector<std::string>> Records(std::string text) {
    std::vector<std::vector<std::string>> records;
    // A byte order mark, as Notepad may leave one when the log is saved there.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    for (std::string& line : TextLines(text)) {
        if (records.empty() || line.rfind(kRecordStart, 0) == 0) records.emplace_back();
        records.back().push_back(std::move(line));
    }
    // The blank line that ends each record is written again with it.
    for (auto& r : records)
        while (!r.empty() && r.back().empty()) r.pop_back();
    return records;
}

std::string Joined(const std::vector<std::vector<std::string>>& records) {
    std::string text;
    for (const auto& r : records) {
        for (const std::string& line : r)
            text += line + nightly::kLineEnd;
        text += nightly::kLineEnd;
    }
    return text;
}

std::string RecordId(const std::vector<std::string>& record) {
    if (record.empty() || record[0].rfind(kRecordStart, 0) != 0) return {};
    return record[0].substr(std::string(kRecordStart).size());
}

std::vector<std::string> RecordLines(const TNightlyRun& run) {
    const auto days = [](const std::vector<TDateTime>& d) {
        return d.empty() ? std::string("нет") : DaysText(d);
    };
    std::vector<std::string> lines = {
        kRecordStart + run.Id,
        kStarted + MomentText(run.Started),
        kEnded + MomentText(run.Ended),
        kCode + std::to_string(run.ExitCode),
        kFolder + OneLine(run.Folder),
        kSelection + OneLine(run.Selection),
        kFormat + run.Format + (run.Trips ? ", по рейсам" : ""),
        kExported + days(run.DaysExported),
        kUndone + days(run.DaysUndone),
        kSkipped + days(run.DaysSkipped),
        kVehicles + std::to_string(run.Vehicles) + " из " + std::to_string(run.VehiclesChosen),
        kFiles + std::to_string(run.FilesWritten),
        kErrors + std::to_string(run.Errors),
        kFirstError + (run.FirstError.empty() ? std::string("нет") : OneLine(run.FirstError)),
    };
    if (run.Shown != 0.0) lines.push_back(kShown + MomentText(run.Shown));
    return lines;
}

// The record back; false when it is not one of ours (no start line, no exit code).
bool ParseRecord(const std::vector<std::string>& record, TNightlyRun& run) {
    run = TNightlyRun{};
    run.Id = RecordId(record);
    if (run.Id.empty()) return false;
    bool code = false;
    for (std::size_t i = 1; i < record.size(); ++i) {
        const std::string& line = record[i];
        const auto value = [&](const char* name, std::string& into) {
            if (line.rfind(name, 0) != 0) return false;
            into = line.substr(std::string(name).size());
            return true;
        };
        std::string v;
        if (value(kStarted, v)) {
            run.Started = ParseMoment(v).value_or(0.0);
        } else if (value(kEnded, v)) {
            run.Ended = ParseMoment(v).value_or(0.0);
        } else if (value(kCode, v)) {
            try {
                run.ExitCode = std::stoi(v);
                code = true;
            } catch (...) {
                return false;
            }
        } else if (value(kFolder, v)) {
            run.Folder = v;
        } else if (value(kSelection, v)) {
            run.Selection = v;
        } else if (value(kFormat, v)) {
            run.Trips = v.size() > 3 && v.find(", по рейсам") != std::string::npos;
            run.Format = v.substr(0, v.find(','));
        } else if (value(kExported, v)) {
            run.DaysExported = ParseDays(v);
        } else if (value(kUndone, v)) {
            run.DaysUndone = ParseDays(v);
        } else if (value(kSkipped, v)) {
            run.DaysSkipped = ParseDays(v);
        } else if (value(kVehicles, v)) {
            // "5 из 12" (sscanf's multibyte matching differs between C runtimes).
            const std::size_t of = v.find(" из ");
            run.Vehicles = Count(v.substr(0, of));
            if (of != std::string::npos) run.VehiclesChosen = Count(v.substr(of + std::strlen(" из ")));
        } else if (value(kFiles, v)) {
            run.FilesWritten = Count(v);
        } else if (value(kErrors, v)) {
            run.Errors = Count(v);
        } else if (value(kFirstError, v)) {
            run.FirstError = v == "нет" ? std::string() : v;
        } else if (value(kShown, v)) {
            run.Shown = ParseMoment(v).value_or(0.0);
            // A mark we cannot read still means the box was shown.
            if (run.Shown == 0.0) run.Shown = 1.0;
        }
    }
    return code;
}

// Reads the log into its records; false (error set) when it exists and cannot be read.
bool ReadRecords(const std::string& path, std::vector<std::vector<std::string>>& records,
                 std::string& error) {
    std::string text;
    if (!nightly::ReadWholeFile(path, text)) {
        if (errno == ENOENT) return true;
        error = "журнал " + path + " не читается: " + SystemErrorText(errno);
        return false;
    }
    records = Records(text);
    return true;
}

// Each change of the log: under its lock, read, changed, written whole.
template <class Change>
std::string ChangeLog(const std::string& path, Change change) {
    std::string error;
    const std::string folder = ExtractFileDir(path);
    if (!folder.empty() && !ForceDirectories(folder))
        return "журнал " + path + " не записан: не создана папка " + folder + ": " +
               SystemErrorText(errno);
    // A write of the log takes a moment: another run's is waited for.
    const auto lock = TFileLock::Lock(path + ".lock", 30000, error);
    if (!lock) return "журнал " + path + " не записан: " + error;
    std::vector<std::vector<std::string>> records;
    if (!ReadRecords(path, records, error)) return error;
    if (!change(records, error)) return error;
    if (!nightly::WriteWholeFile(path, Joined(records)))
        return "журнал " + path + " не записан: " + SystemErrorText(errno);
    return {};
}

} // namespace

bool TNightlyRun::NeedsNotice() const {
    // Another run of the same export held the record (exit code 3): that
    // run does the days, and it will say how it went.
    return (ExitCode != 0 && ExitCode != 3) || !DaysUndone.empty() || !DaysSkipped.empty();
}

std::string NewNightlyRunId(TDateTime started) {
    return ToUtf8(FormatDateTime(u"yyyymmdd-hhnnss", started)) + "-" +
           std::to_string(nightly::ProcessNumber());
}

std::string DaysText(const std::vector<TDateTime>& days) {
    std::string text;
    for (std::size_t i = 0; i < days.size();) {
        std::size_t j = i;
        while (j + 1 < days.size() && days[j + 1] == IncDay(days[j], 1)) ++j;
        if (!text.empty()) text += ", ";
        text += DayText(days[i]);
        if (j > i) text += "-" + DayText(days[j]);
        i = j + 1;
    }
    return text;
}

std::string DefaultNightlyLogPath() {
    const std::string folder = NightlyStateFolder();
    return folder.empty() ? folder : folder + PathDelim + "nightly-log.txt";
}

std::string AppendNightlyRun(const std::string& path, const TNightlyRun& run) {
    return ChangeLog(path, [&](std::vector<std::vector<std::string>>& records, std::string&) {
        records.push_back(RecordLines(run));
        if (records.size() > kNightlyLogRecords)
            records.erase(records.begin(),
                          records.begin() + static_cast<std::ptrdiff_t>(records.size() - kNightlyLogRecords));
        return true;
    });
}

TUnshownNightlyRuns UnshownFailedNightlyRuns(const std::string& path) {
    TUnshownNightlyRuns unshown;
    unshown.LogPath = path;
    std::vector<std::vector<std::string>> records;
    if (!ReadRecords(path, records, unshown.Error)) return unshown;
    for (const auto& r : records) {
        TNightlyRun run;
        if (ParseRecord(r, run) && run.NeedsNotice() && run.Shown == 0.0)
            unshown.Runs.push_back(std::move(run));
    }
    return unshown;
}

std::string MarkNightlyRunShown(const std::string& path, const std::string& id, TDateTime when) {
    return ChangeLog(path, [&](std::vector<std::vector<std::string>>& records, std::string& error) {
        for (auto& r : records)
            if (RecordId(r) == id) {
                TNightlyRun run;
                if (ParseRecord(r, run) && run.Shown != 0.0) return true;
                r.push_back(kShown + MomentText(when));
                return true;
            }
        error = "в журнале " + path + " нет запуска " + id;
        return false;
    });
}
