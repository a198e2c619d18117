// Unit Olethread: the export run's worker thread. It enters an apartment of its
// own, makes its own host client, reads the run's settings from its front end
// and runs the export loop, and on every way out frees the client and leaves
// the apartment.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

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

    // Asks the run to stop (Terminate) and, until it has ended, gives up every
    // host call its thread waits for, so that a host that does not answer
    // keeps nobody waiting: the one under way, and those the run makes on its
    // way out. Main thread; does not wait.
    void Cancel();

protected:
    void Execute() override;

private:
    // The system's id of the thread that runs Execute, once it runs; 0 before.
    std::atomic<unsigned long> workerId_{0};
    // Set once Execute has let go of the host.
    std::atomic<bool> ended_{false};
    // Gives up the worker's host calls from the cancel until the run's end.
    std::thread canceller_;
};
