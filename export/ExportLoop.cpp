#include "export/ExportLoop.h"

#include <cerrno>
#include <string>

#include "export/ExportFrontEnd.h"
#include "export/TrackFiles.h"
#include "host/Trassant_ocx.h"
#include "platform/com/Bstr.h"
#include "platform/com/HResult.h"
#include "platform/win/Files.h"
#include "platform/win/MessageBox.h"

using Trassant_tlb::TTrassantAutomation;

namespace {

// Makes the output folder; says why in a box when it cannot be made or written.
bool PrepareFolder(const std::string& folder) {
    if (ForceDirectories(folder) && DirectoryWritable(folder)) return true;
    const std::string text =
        "Не удалось создать папку для файлов:\n" + folder + "\n" + SystemErrorText(errno);
    MessageBoxA(nullptr, text.c_str(), "Ошибка", MB_OK | MB_ICONERROR);
    return false;
}

// Where an older file of the same name waits while the host writes the new one.
std::string AsideName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".previous";
}

// One file: an older file of that name is kept aside until the host has
// written the new one, and put back when it wrote none, so a failed export
// never costs an earlier good file. True when the host wrote the file.
bool ExportOneFile(TTrassantAutomation& host, const std::string& path) {
    std::string aside;
    if (FileExists(path)) {
        aside = AsideName(path);
        if (!RenameFile(path, aside)) aside.clear(); // the host replaces it then
    }
    // The new file replaces the older one if the host wrote it; else the older
    // one goes back.
    const auto settle = [&] {
        const bool written = FileExists(path);
        if (!aside.empty()) {
            if (written)
                DeleteFile(aside);
            else
                RenameFile(aside, path);
        }
        return written;
    };
    TBstr name(FromUtf8(path)), empty(u"");
    HRESULT hr = E_FAIL;
    try {
        hr = host.ExportTrackToFile(name.get(), 1, empty.get(), empty.get(), 0, 0, -1, 0, 1, 1);
    } catch (...) {
        // Raised on the way (a connection's report answered "terminate", no
        // memory): the run ends, but not before what is on disk is sorted out.
        settle();
        throw;
    }
    const bool written = settle();
    return SUCCEEDED(hr) && written;
}

UnicodeString Decimal(std::int32_t v) {
    return FromUtf8(std::to_string(v));
}

} // namespace

TExportOutcome ExportVehicles(TTrassantAutomation& host, IExportFrontEnd& ui, TDateTime periodBegin,
                              TDateTime periodEnd, std::int32_t itemsCount) {
    TExportOutcome outcome;
    const std::string extension = ui.FormatKml() ? "kml" : "plt";
    const std::string folder = ui.OutputRoot() + PathDelim + extension;
    if (!PrepareFolder(folder)) {
        outcome.FolderFailed = true;
        return outcome;
    }
    const std::int32_t split = ui.TripsSeparate() ? 1 : 0;
    std::int32_t groupOrdinal = -1;
    UnicodeString groupName;
    // The run's cancellation points: before an item, on a poll while the host
    // computes, before a trip.
    const auto stopped = [&] { return outcome.Cancelled = ui.Terminated(); };

    for (std::int32_t i = 0; i < itemsCount; ++i) {
        if (stopped()) return outcome;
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
        host.SetGroupIndexByFileName(group.get());
        host.SetCarIndexByDevice(device);
        const TBstr begin(HostPeriodText(periodBegin)), end(HostPeriodText(periodEnd)), gsm(u"GSM");
        host.StartComputing(group.get(), device, begin.get(), end.get(), gsm.get(), split);

        while (host.get_ComputingBusy() != 0) {
            if (stopped()) return outcome;
            ui.SetVehiclePercent(host.get_ComputingPercents());
            Sleep(100);
        }

        const std::int32_t trips = host.get_TripsNum();
        const int width = TripNumberWidth(trips);
        for (std::int32_t j = 1; j <= trips; ++j) {
            if (stopped()) return outcome;
            host.set_TripIndex(j);
            const std::string path = TrackFileName(folder, device, periodBegin, periodEnd,
                                                   split == 1 ? j : 0, width, extension);
            const bool written = ExportOneFile(host, path);
            ++(written ? outcome.FilesWritten : outcome.FilesFailed);
            ui.FileExported(path, written);
        }

        // With every tick removed meanwhile there is no share to show: the bar stays.
        const std::int32_t total = ui.CheckedCount();
        if (total > 0) ui.SetOverallPercent(n * 100 / total);
    }
    return outcome;
}
