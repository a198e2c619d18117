/*
 * Drives one `--period missed-days` run around the export. The constructor fixes the record's key
 * and starts the run's log entry. Begin takes the record's lock, reads the record and plans the
 * catch-up days, and must come first. DayDone then commits each finished day to disk as it
 * happens, while Counts and FirstError fill in the log entry. Finish releases the lock, appends
 * the entry to the run log and raises a notice when the run needs one.
 */
#include "cli/MissedDays.h"

#include <algorithm>
#include <set>

#include "cli/ExportCommand.h"
#include "nightly/NightlyNotice.h"
#include "platform/win/Console.h"
#include "platform/win/Files.h"

namespace {

// Stream 2 is the console's error stream.
void Err(const std::string& text) {
    WriteConsoleText(2, text);
}

// The vehicles as the user chose them, for the log: the words as typed.
std::string SelectionAsTyped(const TExportArgs& args) {
    // `--all` wins over any groups or devices typed alongside it.
    if (args.All) return "--all";
    std::string text;
    // Groups come before devices, each in typed order, with duplicates kept: groups {"Б"} and
    // devices {7} give "--group «Б» --device 7".
    for (const std::string& g : args.Groups)
        text += (text.empty() ? "" : " ") + std::string("--group «") + g + "»";
    for (std::int32_t d : args.Devices)
        text += (text.empty() ? "" : " ") + std::string("--device ") + std::to_string(d);
    return text;
}

} // namespace

// Unlike the logged text, the key is normalised. Sets drop repeats and sort the entries, so
// devices 7,3,7 give "--device 3 --device 7". Group names pass through FoldedGroupName before they
// go into the set.
TDaysRecordKey MissedDaysKey(const TExportArgs& args, const std::string& outputRoot) {
    TDaysRecordKey key;
    key.Folder = outputRoot;
    key.Format = args.Kml ? "kml" : "plt";
    key.Trips = args.Trips;
    // With `--all`, any groups or devices are left out of the key.
    if (args.All) {
        key.Selection = "--all";
        return key;
    }
    std::set<std::string> groups;
    for (const std::string& g : args.Groups)
        groups.insert(ToUtf8(FoldedGroupName(FromUtf8(g))));
    const std::set<std::int32_t> devices(args.Devices.begin(), args.Devices.end());
    for (const std::string& g : groups)
        key.Selection += (key.Selection.empty() ? "" : " ") + std::string("--group «") + g + "»";
    for (std::int32_t d : devices)
        key.Selection += (key.Selection.empty() ? "" : " ") + std::string("--device ") +
                         std::to_string(d);
    return key;
}

// args_ keeps a reference, so the arguments must outlive this object.
TMissedDays::TMissedDays(const TExportArgs& args, std::string outputRoot, std::string stateFolder,
                         std::string logPath)
    : args_(args), key_(MissedDaysKey(args, outputRoot)), stateFolder_(std::move(stateFolder)),
      logPath_(std::move(logPath)) {
    run_.Started = Now();
    run_.Id = NewNightlyRunId(run_.Started);
    run_.Folder = key_.Folder;
    // The log shows the selection as typed, while the key uses the normalised form.
    run_.Selection = SelectionAsTyped(args);
    run_.Format = key_.Format;
    run_.Trips = key_.Trips;
}

TMissedDays::~TMissedDays() = default;

int TMissedDays::Begin() {
    // Without a state folder there is no record path, so the run stops before it tries the lock.
    if (stateFolder_.empty()) {
        const std::string text = "не найдена папка для записи выгруженных дней "
                                 "(не задана домашняя папка пользователя)";
        FirstError(text);
        Err("trassant-export: " + text + ".\n");
        return kExitFailed;
    }
    recordPath_ = DaysRecordPath(stateFolder_, key_);
    bool busy = false;
    std::string error;
    // The lock file sits next to the record. The busy flag tells another holder apart from a lock
    // that could not be taken.
    lock_ = TFileLock::TryLock(recordPath_ + ".lock", busy, error);
    if (!lock_) {
        const std::string text =
            busy ? "такая же выгрузка пропущенных дней (папка " + key_.Folder + ", ТС " +
                       run_.Selection + ", формат " + key_.Format +
                       (key_.Trips ? ", по рейсам" : "") +
                       ") уже идёт в другом процессе; этот запуск ничего не выгрузил"
                 : "запись выгруженных дней недоступна: " + error;
        FirstError(text);
        Err("trassant-export: " + text + ".\n");
        // A busy lock exits with kExitAlreadyRunning (3), so callers can tell it from a failure.
        return busy ? kExitAlreadyRunning : kExitFailed;
    }
    const TDaysRecordRead read = ReadDaysRecord(recordPath_, key_);
    if (read.State == TDaysRecordRead::Damaged) {
        std::string asideError;
        const std::string aside = SetDamagedRecordAside(recordPath_, asideError);
        const std::string text =
            read.Error + " (" + recordPath_ + "); " +
            (aside.empty() ? asideError : "она отложена как " + aside) +
            "; выгружаются только вчерашние сутки, более ранние пропущенные дни не известны";
        FirstError(text);
        Err("trassant-export: " + text + ".\n");
        // A record that cannot be moved aside would be met again each night:
        // nothing is exported over it until someone looks.
        if (aside.empty()) return kExitFailed;
    } else {
        // A damaged record leaves done_ at its default, so no earlier day counts as done.
        done_ = read.Done;
    }
    // Only an Ok record counts as known; a missing or damaged one is planned from scratch.
    const bool known = read.State == TDaysRecordRead::Ok;
    plan_ = PlanCatchUp(done_, known, args_.Today, args_.MaxDays);
    if (!known) {
        // The record starts before the first day this export runs, at once:
        // should that day fail, the next run still knows it is due, rather
        // than taking it for a first run again and going on from its own
        // yesterday.
        done_.DoneThrough = IncDay(args_.Today, -2);
        // A failed write here only gets reported; the run still goes on.
        if (const std::string unsaved = WriteDaysRecord(recordPath_, key_, done_); !unsaved.empty()) {
            FirstError("запись выгруженных дней не сохранена: " + unsaved);
            Err("trassant-export: запись выгруженных дней не сохранена: " + unsaved + "\n");
        }
    }
    // -1 means go on; any other value is the exit code.
    return -1;
}

// The day is added to a copy first. done_ and DaysExported change only once the write succeeds, so
// memory never claims more than the disk holds.
std::string TMissedDays::DayDone(TDateTime day) {
    TDaysDone next = done_;
    next.Add(day);
    if (std::string error = WriteDaysRecord(recordPath_, key_, next); !error.empty())
        return "запись выгруженных дней не сохранена: " + error;
    done_ = next;
    run_.DaysExported.push_back(DateOf(day));
    return {};
}

void TMissedDays::Counts(std::int32_t vehicles, std::int32_t chosen, std::int32_t written,
                         std::int32_t errors) {
    run_.Vehicles = vehicles;
    run_.VehiclesChosen = chosen;
    run_.FilesWritten = written;
    run_.Errors = errors;
}

// Only the first error reaches the log; later ones are dropped.
void TMissedDays::FirstError(const std::string& text) {
    if (run_.FirstError.empty()) run_.FirstError = text;
}

std::string TMissedDays::ExportedText() const {
    return run_.DaysExported.empty() ? "дни не выгружены" : "дни " + DaysText(run_.DaysExported);
}

std::string TMissedDays::DaysLines() const {
    std::string lines;
    std::vector<TDateTime> undone;
    // Undone days are the planned days that done_ does not yet hold, as of this call.
    for (TDateTime d : plan_.Days)
        if (!done_.IsDone(d)) undone.push_back(d);
    if (!undone.empty())
        lines += "Не выгружены дни: " + DaysText(undone) + " (будут выгружены при следующем запуске)\n";
    if (!plan_.Skipped.empty())
        lines += "Пропущены дни старше " + std::to_string(args_.MaxDays) +
                 " сут. (--max-days): " + DaysText(plan_.Skipped) + "\n";
    return lines;
}

void TMissedDays::Finish(int exitCode) {
    // Undone days are worked out the same way as in DaysLines, from the final done_.
    for (TDateTime d : plan_.Days)
        if (!done_.IsDone(d)) run_.DaysUndone.push_back(d);
    run_.DaysSkipped = plan_.Skipped;
    run_.ExitCode = exitCode;
    run_.Ended = Now();
    // The lock goes before the log is written: the record is complete, and a
    // run waiting for the lock need not wait for the log as well.
    lock_.reset();
    if (logPath_.empty())
        Err("trassant-export: журнал запусков не записан: не найдена папка для него "
            "(не задана домашняя папка пользователя); укажите файл в --log.\n");
    else if (const std::string error = AppendNightlyRun(logPath_, run_); !error.empty())
        Err("trassant-export: " + error + "\n");
    // The system's notice of a failed or incomplete night (nightly/NightlyNotice.h).
    if (run_.NeedsNotice()) NotifyNightlyFailure({run_, logPath_});
}
