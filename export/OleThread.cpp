#include "export/OleThread.h"

#include <chrono>

#include "host/Trassant_ocx.h"
#include "platform/com/Apartment.h"
#include "platform/com/HResult.h"
#include "platform/com/OleErrors.h"

using Trassant_tlb::TTrassantAutomation;

TDateTime PeriodBegin = 0.0;
TDateTime PeriodEnd = 0.0;
std::int32_t ItemsCount = 0;

TOleThread::TOleThread(bool CreateSuspended) : TThread(CreateSuspended) {}

TOleThread::~TOleThread() {
    // Its Execute uses the front end and the client, which go with this part.
    StopAndWait();
    ended_.store(true);
    if (canceller_.joinable()) canceller_.join();
}

void TOleThread::ReadSettings() {
    const TSettingsRead s = FrontEnd->ReadSettings();
    PeriodBegin = CombineDateTime(s.DateBegin, s.TimeBegin);
    PeriodEnd = CombineDateTime(s.DateEnd, s.TimeEnd);
    ItemsCount = s.ItemsCount;
}

void TOleThread::Cancel() {
    Terminate();
    if (canceller_.joinable()) return;
    // Not once: a worker between two calls at the press goes into the next
    // one, and a run that stops still lets go of the host (its notifications'
    // connection, its references), each a call that a silent host would hold.
    canceller_ = std::thread([this] {
        while (!ended_.load()) {
            if (const unsigned long worker = workerId_.load())
                CoCancelCall(static_cast<DWORD>(worker), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
}

void TOleThread::Execute() {
    CoInitialize(nullptr);
    // The window's cancel gives up the call this thread waits for.
    CoEnableCallCancellation(nullptr);
    workerId_.store(GetCurrentThreadId());
    // However the run ends, the client goes before the apartment is left.
    struct RunEnd {
        TTrassantAutomation*& automation;
        std::atomic<bool>& ended;
        ~RunEnd() {
            FreeAndNil(automation);
            CoDisableCallCancellation(nullptr);
            CoUninitialize();
            ended.store(true);
        }
    } runEnd{Automation, ended_};

    Automation = new TTrassantAutomation(nullptr);
    // The connection on its own first: a host that cannot be reached or
    // started at all is told apart from one that failed a call.
    try {
        Automation->Connect();
    } catch (const EOleException&) {
        throw; // the client's report, answered already
    } catch (const EOleSysError& e) {
        Outcome.HostUnreachable = e.ErrorCode();
        throw;
    }
    Automation->WaitForInitializing();
    if (Terminated()) return;
    ReadSettings();
    ExportVehicles(*Automation, *FrontEnd, PeriodBegin, PeriodEnd, ItemsCount, Outcome);
}
