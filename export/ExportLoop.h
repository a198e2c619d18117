// The export loop: for each ticked vehicle of the list, in list order, the
// host computes the run's period and writes one file per trip.
#pragma once

#include <cstdint>

#include "platform/rtl/DateTime.h"

class IExportFrontEnd;
namespace Trassant_tlb {
class TTrassantAutomation;
}

struct TExportOutcome {
    std::int32_t Vehicles = 0;     // ticked vehicles reached
    std::int32_t FilesWritten = 0; // files the host wrote
    std::int32_t FilesFailed = 0;  // files asked for and not written
    bool FolderFailed = false;     // the output folder could not be made or written
    bool Cancelled = false;        // ended at a cancellation point
};

// Runs the loop through `host` with the run's period and list size, reading the
// list and reporting progress through `ui`. A failed host read that the
// client's report turns into an exception leaves here; an exception during the
// export of one file is dropped and the next trip follows.
TExportOutcome ExportVehicles(Trassant_tlb::TTrassantAutomation& host, IExportFrontEnd& ui,
                              TDateTime periodBegin, TDateTime periodEnd, std::int32_t itemsCount);
