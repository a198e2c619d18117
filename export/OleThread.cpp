#include "export/OleThread.h"

#include "host/Trassant_ocx.h"
#include "platform/com/Apartment.h"

using Trassant_tlb::TTrassantAutomation;

TDateTime PeriodBegin = 0.0;
TDateTime PeriodEnd = 0.0;
std::int32_t ItemsCount = 0;

TOleThread::TOleThread(bool CreateSuspended) : TThread(CreateSuspended) {}

TOleThread::~TOleThread() {
    // Its Execute uses the front end and the client, which go with this part.
    StopAndWait();
}

void TOleThread::ReadSettings() {
    const TSettingsRead s = FrontEnd->ReadSettings();
    PeriodBegin = CombineDateTime(s.DateBegin, s.TimeBegin);
    PeriodEnd = CombineDateTime(s.DateEnd, s.TimeEnd);
    ItemsCount = s.ItemsCount;
}

void TOleThread::Execute() {
    CoInitialize(nullptr);
    // However the run ends, the client goes before the apartment is left.
    struct RunEnd {
        TTrassantAutomation*& automation;
        ~RunEnd() {
            FreeAndNil(automation);
            CoUninitialize();
        }
    } runEnd{Automation};

    Automation = new TTrassantAutomation(nullptr);
    Automation->WaitForInitializing();
    if (Terminated()) return;
    ReadSettings();
    ExportVehicles(*Automation, *FrontEnd, PeriodBegin, PeriodEnd, ItemsCount, Outcome);
}
