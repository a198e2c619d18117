#include "export/ExportLoop.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <string>

#include "export/ExportFrontEnd.h"
#include "export/TrackFiles.h"
#include "host/FailedCallReport.h"
#include "host/Trassant_ocx.h"
#include "platform/com/Bstr.h"
#include "platform/com/HResult.h"
#include "platform/win/Files.h"
#include "platform/win/MessageBox.h"

using Trassant_tlb::TTrassantAutomation;

namespace {

// The system's "file not found", for a file the host said it wrote and did not.
constexpr HRESULT kFileNotFound = MakeHResult(0x80070002);

// Makes the output folder; says why in a box when it cannot be made, or when
// it is there and files cannot be made in it.
bool PrepareFolder(const std::string& folder) {
    const char* what = "Не удалось создать папку для файлов:\n";
    if (ForceDirectories(folder)) {
        if (DirectoryWritable(folder)) return true;
        what = "В папку для файлов нельзя записывать:\n";
    }
    const std::string text = what + folder + "\n" + SystemErrorText(errno);
    MessageBoxA(nullptr, text.c_str(), "Ошибка", MB_OK | MB_ICONERROR);
    return false;
}

// Where an older file of the same name waits while the host writes the new one:
// beside it, in the folder its path was joined from.
std::string AsideName(const std::string& path) {
    const std::size_t slash = path.find_last_of(PathDelim);
    return path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".previous";
}

// Older files set aside while the host writes their new ones: aside name ->
// the file's own. A run that its window stops waiting for (a host that does
// not answer holds it in its call) must not leave one hidden under its aside
// name; the main thread puts them back then (PutBackFilesSetAside).
std::mutex asideMutex;
std::map<std::string, std::string> setAside;

// Puts back or lets go of an older file once the host call is over, unless it
// was seen to already; true when the file is there under its own name.
bool SettleAside(const std::string& path, const std::string& aside) {
    std::lock_guard<std::mutex> lock(asideMutex);
    if (aside.empty()) return FileExists(path);
    // Put back by the window already: what is there is the older file.
    if (setAside.erase(aside) == 0) return false;
    const bool written = FileExists(path);
    if (written)
        DeleteFile(aside);
    else
        RenameFile(aside, path);
    return written;
}

// Counts one file asked for; the first failure is kept for the end of the run.
void CountFile(TExportOutcome& outcome, const std::string& path, HRESULT status) {
    if (SUCCEEDED(status)) {
        ++outcome.FilesWritten;
        return;
    }
    if (outcome.FilesFailed++ == 0) {
        outcome.FirstFailedFile = path;
        outcome.FirstFailedStatus = status;
    }
}

// One file: an older file of that name is kept aside until the host has
// written the new one, and put back when it wrote none, so a failed export
// never costs an earlier good file. The file is counted with the host's status,
// or one that says it is missing when the host answered success and wrote none.
// Returns the host's status.
HRESULT ExportOneFile(TTrassantAutomation& host, IExportFrontEnd& ui, const std::string& path,
                      TExportOutcome& outcome) {
    std::string aside;
    if (FileExists(path)) {
        aside = AsideName(path);
        std::lock_guard<std::mutex> lock(asideMutex);
        if (RenameFile(path, aside))
            setAside[aside] = path;
        else
            aside.clear(); // the host replaces it then
    }
    // The new file replaces the older one if the host wrote it; else the older
    // one goes back.
    const auto settle = [&] { return SettleAside(path, aside); };
    const auto count = [&](HRESULT status) {
        CountFile(outcome, path, status);
        ui.FileExported(path, SUCCEEDED(status));
    };
    TBstr name(FromUtf8(path)), empty(u"");
    HRESULT hr = E_FAIL;
    try {
        hr = host.ExportTrackToFile(name.get(), 1, empty.get(), empty.get(), 0, 0, -1, 0, 1, 1);
    } catch (...) {
        // Raised on the way (a connection's report answered "terminate", no
        // memory): the run ends, but not before what is on disk is sorted out
        // and counted.
        count(settle() ? S_OK : E_UNEXPECTED);
        throw;
    }
    const bool written = settle();
    if (hr == RPC_E_CALL_CANCELED) {
        // Given up by the user's cancel: not a failure of the host's, and
        // counted only if the host did write it before that.
        if (written) count(S_OK);
        return hr;
    }
    count(FAILED(hr) ? hr : written ? S_OK : kFileNotFound);
    return hr;
}

// A call the user's cancel gave up while the host had not answered it: the run
// ends there, whatever the call was (the host may still be busy with it, and
// the next call would wait for it again).
bool GivenUp(HRESULT hr, TExportOutcome& outcome) {
    if (hr != RPC_E_CALL_CANCELED) return false;
    outcome.Cancelled = true;
    return true;
}

UnicodeString Decimal(std::int32_t v) {
    return FromUtf8(std::to_string(v));
}

} // namespace

void ExportVehicles(TTrassantAutomation& host, IExportFrontEnd& ui, TDateTime periodBegin,
                    TDateTime periodEnd, std::int32_t itemsCount, TExportOutcome& outcome) {
    outcome = TExportOutcome();
    const std::string extension = ui.FormatKml() ? "kml" : "plt";
    const std::string folder = ui.OutputRoot() + PathDelim + extension;
    if (!PrepareFolder(folder)) {
        outcome.FolderFailed = true;
        return;
    }
    const std::int32_t split = ui.TripsSeparate() ? 1 : 0;
    std::int32_t groupOrdinal = -1;
    UnicodeString groupName;
    // The run's cancellation points: before an item, on a poll while the host
    // computes, before a trip.
    const auto stopped = [&] { return outcome.Cancelled = ui.Terminated(); };

    for (std::int32_t i = 0; i < itemsCount; ++i) {
        if (stopped()) return;
        const TExportItem item = ui.Item(i);
        if (item.Header) {
            ++groupOrdinal;
            groupName = item.Text;
            continue;
        }
        if (!item.Checked) continue;

        const std::int32_t n = ++outcome.Vehicles;
        ui.ShowVehicle(groupName, item.Text, Decimal(n) + u" из " + Decimal(ui.CheckedCount()));
        const std::int32_t device = item.Device;
        const TBstr group(ui.GroupFileName(groupOrdinal));
        // The statuses of these calls are not looked at, but for one the
        // user's cancel gave up.
        if (GivenUp(host.SetGroupIndexByFileName(group.get()), outcome)) return;
        if (GivenUp(host.SetCarIndexByDevice(device), outcome)) return;
        const TBstr begin(HostPeriodText(periodBegin)), end(HostPeriodText(periodEnd)), gsm(u"GSM");
        if (GivenUp(host.StartComputing(group.get(), device, begin.get(), end.get(), gsm.get(), split),
                    outcome))
            return;

        while (host.get_ComputingBusy() != 0) {
            if (stopped()) return;
            ui.SetVehiclePercent(host.get_ComputingPercents());
            Sleep(100);
        }

        const std::int32_t trips = host.get_TripsNum();
        const int width = TripNumberWidth(trips);
        for (std::int32_t j = 1; j <= trips; ++j) {
            if (stopped()) return;
            if (GivenUp(host.set_TripIndex(j), outcome)) return;
            const std::string path = TrackFileName(folder, device, periodBegin, periodEnd,
                                                   split == 1 ? j : 0, width, extension);
            if (GivenUp(ExportOneFile(host, ui, path, outcome), outcome)) return;
        }

        // With every tick removed meanwhile there is no share to show: the bar stays.
        const std::int32_t total = ui.CheckedCount();
        if (total > 0) ui.SetOverallPercent(n * 100 / total);
    }
}

std::string FailedFilesText(const TExportOutcome& outcome) {
    if (outcome.FilesFailed == 0) return {};
    const std::int32_t asked = outcome.FilesWritten + outcome.FilesFailed;
    return "Не удалось записать файлов: " + std::to_string(outcome.FilesFailed) + " из " +
           std::to_string(asked) + ".\n" + outcome.FirstFailedFile + "\n" +
           Trassant_tlb::SystemErrorMessage(outcome.FirstFailedStatus);
}

void PutBackFilesSetAside() {
    std::lock_guard<std::mutex> lock(asideMutex);
    for (const auto& [aside, path] : setAside)
        if (FileExists(path))
            DeleteFile(aside);
        else
            RenameFile(aside, path);
    setAside.clear();
}

std::string RunStoppedLine(const TExportOutcome& outcome, std::int32_t chosen) {
    return "Выгрузка остановлена ошибкой программы Трассант: ТС " +
           std::to_string(outcome.Vehicles) + " из " + std::to_string(chosen) +
           ", записано файлов: " + std::to_string(outcome.FilesWritten);
}
