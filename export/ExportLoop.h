// The export loop: for each ticked vehicle of the list, in list order, the
// host computes the run's period and writes one file per trip.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/Types.h"
#include "platform/rtl/DateTime.h"

class IExportFrontEnd;
namespace Trassant_tlb {
class TTrassantAutomation;
}

struct TExportOutcome {
    std::int32_t Vehicles = 0;     // ticked vehicles reached
    std::int32_t FilesWritten = 0; // files the host wrote
    std::int32_t FilesFailed = 0;  // files asked for and not written
    // Files in flight when the run was stopped and not written because of the
    // stop (the call given up, the host gone with the session): no error, and
    // an older file of the name is kept.
    std::int32_t FilesStopped = 0;
    bool FolderFailed = false;     // the output folder could not be made or written
    bool Cancelled = false;        // ended at a cancellation point, or a call the cancel gave up
    // Why the host could not be reached or started for the run, when it could
    // not (the failure of the connection); S_OK otherwise.
    HRESULT HostUnreachable = 0;
    // The first file not written, and the host's status for it (a success
    // status when the host answered success and no file was there).
    std::string FirstFailedFile;
    HRESULT FirstFailedStatus = 0;
};

// Runs the loop through `host` with the run's period and list size, reading the
// list and reporting progress through `ui`, and counts into `outcome` as it
// goes: a failed host read that the client's report turns into an exception
// leaves here with the counts of what was done before it.
void ExportVehicles(Trassant_tlb::TTrassantAutomation& host, IExportFrontEnd& ui,
                    TDateTime periodBegin, TDateTime periodEnd, std::int32_t itemsCount,
                    TExportOutcome& outcome);

// Puts every older file that a run has set aside while the host writes its new
// one back under its own name (or lets it go, when the new one is there), and
// leaves nothing for the run to settle: for a run that is no longer waited for
// (a host that does not answer holds it in its call), before the program goes
// on without it or ends. Main thread.
void PutBackFilesSetAside();

// The first line of what a run that an error ended tells the dispatcher (the
// window's box, the command's summary): "Выгрузка остановлена ошибкой
// программы Трассант: ТС n из N, записано файлов: W". `chosen`: the vehicles
// ticked for the run.
std::string RunStoppedLine(const TExportOutcome& outcome, std::int32_t chosen);

// What a run that failed files tells the dispatcher: "Не удалось записать
// файлов: N из M.", the first such file and the system's text for its status.
// Empty when every file asked for was written.
std::string FailedFilesText(const TExportOutcome& outcome);
