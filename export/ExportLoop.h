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
    bool Cancelled = false;        // ended at a cancellation point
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

// What a run that failed files tells the dispatcher: "Не удалось записать
// файлов: N из M.", the first such file and the system's text for its status.
// Empty when every file asked for was written.
std::string FailedFilesText(const TExportOutcome& outcome);
