#include "export/ExportLoop.h"

#include <cerrno>
#include <chrono>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "export/ExportFrontEnd.h"
#include "export/TrackFiles.h"
#include "host/ExportTrackArgs.h"
#include "host/FailedCallReport.h"
#include "host/HostGone.h"
#include "host/Trassant_ocx.h"
#include "platform/com/Bstr.h"
#include "platform/com/HResult.h"
#include "platform/com/OleErrors.h"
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

// Why an export was not written, when it was cut off rather than failed: the
// host is gone (with the user's own Ctrl+C, or by itself: what is on disk is
// then sorted out as for a stop), or the call was given up by the user's stop.
// A failure of the host's own (a full disk, a name it refuses) stays a failure.
enum class TStopCut { None, HostGone, CallGivenUp };
TStopCut StopCutOf(HRESULT status, bool stopAsked) {
    if (!FAILED(status)) return TStopCut::None;
    if (HostGone(status)) return TStopCut::HostGone;
    if (status == RPC_E_CALL_CANCELED || (stopAsked && status == E_ABORT))
        return TStopCut::CallGivenUp;
    return TStopCut::None;
}

// A host that lost its client with the stop may still be finishing that file:
// it either renames its temporary into place or removes it, and one that has
// the call queued may not have begun it yet. Waits until the folder has held
// no temporary of a host for a while (a few seconds at most), so the disk
// tells what happened to the file.
void WaitForHostTemporaries(const std::string& folder) {
    using Clock = std::chrono::steady_clock;
    const std::u8string name(folder.begin(), folder.end());
    const std::filesystem::path dir(name);
    const auto start = Clock::now();
    auto quietSince = start;
    for (;;) {
        bool pending = false;
        std::error_code error;
        for (auto it = std::filesystem::directory_iterator(dir, error);
             !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
            const std::u8string file = it->path().filename().u8string();
            if (file.starts_with(u8".trassant-") && file.ends_with(u8".tmp")) pending = true;
        }
        const auto now = Clock::now();
        if (pending) quietSince = now;
        if (now - quietSince >= std::chrono::seconds(1) || now - start >= std::chrono::seconds(5))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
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
    const Trassant_tlb::TExportTrackArgs& a = Trassant_tlb::kExportTrackArgs;
    TBstr name(FromUtf8(path)), p3(a.p3), p4(a.p4);
    HRESULT hr = E_FAIL;
    // The client's report of a host gone, answered "terminate" (or the host
    // gone once more after "go on"): the run ends, but not before what is on
    // disk is sorted out and counted.
    std::exception_ptr raised;
    try {
        hr = host.ExportTrackToFile(name.get(), a.p2, p3.get(), p4.get(), a.p5, a.p6, a.p7, a.p8,
                                    a.p9, a.p10);
    } catch (const EOleSysError& e) {
        hr = FAILED(e.ErrorCode()) ? e.ErrorCode() : E_UNEXPECTED;
        raised = std::current_exception();
    } catch (...) {
        // No memory and the like: the file counts as the disk has it.
        count(settle() ? S_OK : E_UNEXPECTED);
        throw;
    }
    if (const TStopCut cut = StopCutOf(hr, FAILED(hr) && ui.Terminated()); cut != TStopCut::None) {
        // Not a fault of the file: it is counted as the disk has it. A call
        // given up on purpose is not waited for (the user waits).
        if (cut == TStopCut::HostGone) WaitForHostTemporaries(ExtractFileDir(path));
        if (settle()) {
            count(S_OK);
        } else {
            ++outcome.FilesStopped;
        }
    } else {
        const bool written = settle();
        count(FAILED(hr) ? hr : written ? S_OK : kFileNotFound);
    }
    if (raised) std::rethrow_exception(raised);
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
