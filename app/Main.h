// Unit Main: the main window. It holds every control of the program and the
// handlers that work on the vehicle list itself.
#pragma once

#include <cstdint>

#include "platform/vcl/CheckLst.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

class TFormReport : public TForm {
public:
    TCheckListBox* cblCarsList;
    TButton* btnCheckAll;
    TButton* btnDecheckAll;
    TGroupBox* GroupBox1;
    TComboBox* cmbPeriodTime;
    TLabel* Label2;
    TDateTimePicker* DateBegin;
    TDateTimePicker* TimeBegin;
    TLabel* Label3;
    TDateTimePicker* DateEnd;
    TDateTimePicker* TimeEnd;
    TCheckBox* chbTripsSeparate;
    TGroupBox* GroupBox2;
    TRadioButton* rbtPLT;
    TRadioButton* rbtKML;
    TButton* btnCreate;
    TGroupBox* GroupBox4;
    TLabel* Label6;
    TLabel* lblGroup;
    TLabel* Label7;
    TLabel* lblTS;
    TProgressBar* ProgressBarOne;
    TLabel* Label1;
    TLabel* lblProgress;
    TProgressBar* ProgressBarAll;
    TButton* btnAbout;

    void FormShow(TObject* Sender);
    void cblCarsListClick(TObject* Sender);
    void btnCheckAllClick(TObject* Sender);
    void btnDecheckAllClick(TObject* Sender);
    void btnAboutClick(TObject* Sender);
    void cmbPeriodTimeChange(TObject* Sender);
    void btnCreateClick(TObject* Sender);
    void OleThreadTerminate(TObject* Sender);

    explicit TFormReport(TComponent* Owner);
    // A run still going is stopped and waited for first; then the vehicle
    // records go with the list.
    ~TFormReport() override;

    // Fills the vehicle list from the host (called by FormShow, and by
    // "Выгрузить" while the list is empty). False when the host could not be
    // reached, which a box has said.
    bool ListCarsFill();

    // The number of ticked vehicle items; headers never count.
    std::int32_t CheckedTSCount();

private:
    // The idle look of the window (caption, settings, progress controls);
    // the button stays disabled while a cancelled run is still held.
    void ShowIdle(bool exportEnabled);
};

extern TFormReport* FormReport;

class TOleThread;
// The worker of the run in progress; empty when no run is active.
extern TOleThread* ExportThread;

// Whether a cancelled run was left to end by itself (a host that does not
// answer holds its worker): the program then ends without waiting for it.
bool RunLeftRunning();

// The program's icon in all its sizes (48, 32, 24 and 16 pixels), each in 256
// colours and in 32-bit colour.
void LoadProgramIcon(TIcon& icon);
