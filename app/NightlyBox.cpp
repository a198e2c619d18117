#include "app/NightlyBox.h"

#include <cstdio>

#include "nightly/NightlyState.h"
#include "platform/rtl/DateTime.h"
#include "platform/vcl/Thread.h"
#include "platform/win/MessageBox.h"

namespace {

std::string Text(const UnicodeString& s) {
    return ToUtf8(s);
}

// Whether the record of the run's export holds the day now: a later run (the
// next night's, or one by hand) completed it.
bool DoneInRecord(const TNightlyRun& run, TDateTime day) {
    const TDaysRecordKey key{run.Folder, run.Selection, run.Format, run.Trips};
    const std::string folder = NightlyStateFolder();
    if (folder.empty()) return false;
    const TDaysRecordRead record = ReadDaysRecord(DaysRecordPath(folder, key), key);
    return record.State == TDaysRecordRead::Ok && record.Done.IsDone(day);
}

// The first error as the log keeps it, on one line (its line breaks and
// indents became runs of blanks): one blank between words, for the box to wrap.
std::string OneLine(const std::string& text) {
    std::string line;
    for (char c : text)
        if (c != ' ' || (!line.empty() && line.back() != ' ')) line += c;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

std::vector<TDateTime> StillUndone(const TNightlyRun& run, TDoneSince doneSince) {
    std::vector<TDateTime> days;
    for (TDateTime day : run.DaysUndone)
        if (!doneSince || !doneSince(run, day)) days.push_back(day);
    return days;
}

} // namespace

std::string NightlyBoxText(const TUnshownNightlyRuns& unshown, TDoneSince doneSince) {
    std::string runs;
    for (const TNightlyRun& run : unshown.Runs) {
        const std::vector<TDateTime> undone = StillUndone(run, doneSince);
        // Caught up since, and nothing skipped or failed outside the days:
        // nothing for the user to do.
        const bool failedOutsideDays = run.DaysUndone.empty() && run.DaysSkipped.empty();
        if (undone.empty() && run.DaysSkipped.empty() && !failedOutsideDays) continue;
        std::string text = "Ночная выгрузка " +
                           Text(FormatDateTime(u"dd.mm.yyyy 'в' hh:nn", run.Started)) + " (папка " +
                           run.Folder + "):";
        if (!undone.empty())
            text += "\n- не выгружены треки за " + DaysText(undone) +
                    "; следующая ночная выгрузка выгрузит их, когда причина будет устранена;";
        if (!run.DaysSkipped.empty())
            text += "\n- пропущены треки за " + DaysText(run.DaysSkipped) +
                    ": эти дни старше предела ночной выгрузки, выгрузите их в этом окне;";
        if (failedOutsideDays) text += "\n- выгрузка завершилась с ошибкой (код " + std::to_string(run.ExitCode) + ");";
        text += "\nпричина: " + (run.FirstError.empty() ? std::string("не записана") : OneLine(run.FirstError));
        runs += (runs.empty() ? "" : "\n\n") + text;
    }
    if (runs.empty()) return {};
    return runs + "\n\nЖурнал ночной выгрузки: " + unshown.LogPath;
}

void ShowNightlyFailures(const std::string& logPath) {
    const TUnshownNightlyRuns unshown = UnshownFailedNightlyRuns(logPath);
    if (!unshown.Error.empty())
        std::fprintf(stderr, "trassant-export: %s\n", unshown.Error.c_str());
    if (unshown.Runs.empty()) return;
    const std::string text = NightlyBoxText(unshown, DoneInRecord);
    if (!text.empty()) MessageBoxA(nullptr, text.c_str(), "Ночная выгрузка", MB_OK | MB_ICONWARNING);
    // Once per run: shown now, or told of by a later run that exported its days.
    const TDateTime shown = Now();
    for (const TNightlyRun& run : unshown.Runs)
        if (const std::string error = MarkNightlyRunShown(logPath, run.Id, shown); !error.empty())
            std::fprintf(stderr, "trassant-export: %s\n", error.c_str());
}

void QueueNightlyFailures() {
    TThread::ForceQueue(nullptr, [] { ShowNightlyFailures(DefaultNightlyLogPath()); });
}
