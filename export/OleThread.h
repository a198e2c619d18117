// Unit Olethread: the export run's worker thread. It enters an apartment of its
// own, makes its own host client, reads the run's settings from its front end
// and runs the export loop, and on every way out frees the client and leaves
// the apartment.
#pragma once

#include <cstdint>
#include <memory>

#include "export/ExportFrontEnd.h"
#include "export/ExportLoop.h"
#include "platform/rtl/DateTime.h"
#include "platform/vcl/Thread.h"

namespace Trassant_tlb {
class TTrassantAutomation;
}

// The run's settings, written by ReadSettings once per run.
extern TDateTime PeriodBegin;
extern TDateTime PeriodEnd;
extern std::int32_t ItemsCount;

class TOleThread : public TThread {
public:
    explicit TOleThread(bool CreateSuspended);
    ~TOleThread() override;

    // The thread's client, for the length of the run.
    Trassant_tlb::TTrassantAutomation* Automation = nullptr;
    // What the run reads and updates; set before the thread starts, owned.
    std::unique_ptr<IExportFrontEnd> FrontEnd;
    // What the loop did, once Execute has returned (for OnTerminate), also when
    // a failed read ended it.
    TExportOutcome Outcome;

    void ReadSettings();

protected:
    void Execute() override;
};
