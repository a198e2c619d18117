#include "app/Main.h"

#include <chrono>
#include <initializer_list>
#include <string>

#include "app/About.h"
#include "app/ExportWindow.h"
#include "export/OleThread.h"
#include "export/TrackFiles.h"
#include "host/HostGone.h"
#include "host/HostUnreachable.h"
#include "platform/com/OleErrors.h"
#include "platform/rtl/DateTime.h"
#include "platform/win/MessageBox.h"
#include "selection/CarsFill.h"
#include "selection/PeriodPresets.h"

TFormReport* FormReport = nullptr;
TOleThread* ExportThread = nullptr;

namespace {

template <class T>
T* Place(TFormReport* form, TWinControl* parent, const char16_t* name, int left, int top, int width,
         int height, TAnchors anchors) {
    T* c = new T(form);
    c->SetName(name);
    c->SetParent(parent);
    c->SetBounds(left, top, width, height);
    c->SetAnchors(anchors);
    return c;
}

// Labels size themselves to their caption; only the top left is designed.
TLabel* PlaceLabel(TFormReport* form, TWinControl* parent, const char16_t* name, int left, int top,
                   const char16_t* caption) {
    TLabel* l = Place<TLabel>(form, parent, name, left, top, 0, 0, akLeft | akTop);
    l->SetCaption(caption);
    return l;
}

void SetTabOrders(std::initializer_list<TWinControl*> inOrder) {
    int order = 0;
    for (TWinControl* c : inOrder)
        c->SetTabOrder(order++);
}

// The run settings controls, always in this order.
void EnableRunSettings(TFormReport* f, bool enabled) {
    for (TControl* c : std::initializer_list<TControl*>{
             f->cblCarsList, f->cmbPeriodTime, f->DateBegin, f->DateEnd, f->TimeBegin, f->TimeEnd,
             f->chbTripsSeparate, f->rbtKML, f->rbtPLT})
        c->SetEnabled(enabled);
}

// How long a cancelled run is waited for before the window lets it end by
// itself, when the press gives it up and when the window closes. A run whose
// host call the system gave up ends in milliseconds; only one that the system
// could not free (a host that does not answer, and no way to give up the call)
// is left.
constexpr std::chrono::milliseconds kCancelWait{700};
constexpr std::chrono::milliseconds kCloseWait{3000};

// A run cancelled and not waited for any longer: its worker is still held by
// the host, and no new run starts until it has ended.
bool runLeft = false;

// A run still going is asked to stop, the host call it waits for given up,
// and waited for within `bound`, its calls to the main thread served
// meanwhile. True when it has ended (its end was handled); false when it is
// left running, and then it no longer reads or writes the window.
bool StopRun(std::chrono::milliseconds bound) {
    if (!ExportThread) return true;
    if (runLeft) return false;
    ExportThread->Cancel();
    if (ExportThread->WaitFor(bound)) return true;
    runLeft = true;
    DetachWindowFrontEnd(ExportThread->FrontEnd.get());
    // The older file the run set aside is the user's again at once, not when
    // (if ever) the host answers.
    PutBackFilesSetAside();
    return false;
}

// A text laid out for a terminal, for a box: a line that goes on one before it
// (indented under it) is joined to it, since the box wraps by itself.
std::string BoxText(std::string text) {
    for (std::size_t at; (at = text.find("\n    ")) != std::string::npos;)
        text.replace(at, 5, " ");
    return text;
}

// The period's ends as the message says them: the pickers' date and time.
std::string PeriodEndText(TDateTime value) {
    const std::string text = ToUtf8(HostPeriodText(value)); // "dd.mm.yyyy hh:mm:ss"
    return "«" + text.substr(0, 16) + "»";
}

// What the window says of a run that an error ended: how far it got, and why.
// A failed-call report that ended it says which call failed, not what is on
// disk, so it is followed by this too. Empty for a run that ended well or
// that the user cancelled.
std::string RunStoppedText(const TOleThread& run, std::int32_t chosen) {
    if (run.Terminated() || !run.FatalException()) return {};
    std::string reason;
    try {
        std::rethrow_exception(run.FatalException());
    } catch (const EOleException& e) {
        reason = HostCallFailedText(e.ErrorCode());
    } catch (const Exception& e) {
        const HRESULT unreachable = run.Outcome.HostUnreachable;
        reason = FAILED(unreachable) ? BoxText(HostUnreachableText(unreachable))
                                     : "Ошибка связи с программой Трассант:\n" + std::string(e.what());
    } catch (const std::exception& e) {
        reason = e.what();
    } catch (...) {
        reason = "Причина неизвестна.";
    }
    return RunStoppedLine(run.Outcome, chosen) + ".\n\n" + reason;
}

// The busy cursor over the whole program for a scope, whichever way it is left.
class TBusyCursor {
public:
    TBusyCursor() : saved_(Screen->Cursor()) { Screen->SetCursor(crHourGlass); }
    ~TBusyCursor() { Screen->SetCursor(saved_); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

private:
    TCursor saved_;
};

} // namespace

void LoadProgramIcon(TIcon& icon) {
    // The one list of the icon's pictures (app/CMakeLists.txt compiles in every
    // PNG of app/icons): each size in 256 colours ("-256") and in 32-bit colour,
    // the 32-bit one last.
    for (const char16_t* size : {u"48", u"32", u"24", u"16"})
        for (const char16_t* colours : {u"-256", u""})
            icon.AddImageFile(UnicodeString(u":/app/icons/trassant-") + size + colours + u".png");
}

TFormReport::TFormReport(TComponent* Owner) : TForm(Owner) {
    SetName(u"FormReport");
    SetCaption(u"Трассант: Модуль выгрузки треков v.1.0");
    SetClientWidth(502);
    SetClientHeight(457);
    SetConstraints({510, 490, 0, 0});
    SetPosition(poScreenCenter);
    Font().SetName(u"Tahoma");
    Font().SetHeight(-11);
    SetColor(clBtnFace);
    LoadProgramIcon(Icon());
    OnShow = [this](TObject* s) { FormShow(s); };
    // A run is given up with the window: a host that does not answer keeps
    // neither the window nor the program (see main).
    OnClose = [](TObject*) { StopRun(kCloseWait); };

    constexpr TAnchors LT = akLeft | akTop, LB = akLeft | akBottom, TR = akTop | akRight,
                       RB = akRight | akBottom, All = akLeft | akTop | akRight | akBottom;

    cblCarsList = Place<TCheckListBox>(this, this, u"cblCarsList", 8, 8, 281, 418, All);
    cblCarsList->SetItemHeight(13);
    cblCarsList->SetConstraints({250, 400, 0, 0});
    cblCarsList->OnClick = [this](TObject* s) { cblCarsListClick(s); };
    cblCarsList->SetAccessibleName(u"Список ТС");
    // A header's data is its toggle: non-zero, its next click ticks the group.
    cblCarsList->HeaderTicksGroup = [this](int i) { return cblCarsList->Objects(i) != 0; };

    btnCheckAll = Place<TButton>(this, this, u"btnCheckAll", 8, 430, 90, 21, LB);
    btnCheckAll->SetCaption(u"Выбрать все");
    btnCheckAll->OnClick = [this](TObject* s) { btnCheckAllClick(s); };

    btnDecheckAll = Place<TButton>(this, this, u"btnDecheckAll", 107, 430, 90, 21, LB);
    btnDecheckAll->SetCaption(u"Снять все");
    btnDecheckAll->OnClick = [this](TObject* s) { btnDecheckAllClick(s); };

    GroupBox1 = Place<TGroupBox>(this, this, u"GroupBox1", 295, 8, 201, 128, TR);
    GroupBox1->SetCaption(u"Выбор периода");

    cmbPeriodTime = Place<TComboBox>(this, GroupBox1, u"cmbPeriodTime", 16, 16, 165, 21, LT);
    for (const char16_t* item :
         {u"Произвольный", u"С начала суток", u"С начала недели", u"С начала месяца",
          u"За предыдущие сутки", u"За предыдущюю неделю", u"За предыдущий месяц"})
        cmbPeriodTime->Items().Add(item);
    cmbPeriodTime->SetItemIndex(0);
    cmbPeriodTime->OnChange = [this](TObject* s) { cmbPeriodTimeChange(s); };
    cmbPeriodTime->SetAccessibleName(u"Выбор периода");

    Label2 = PlaceLabel(this, GroupBox1, u"Label2", 16, 50, u"с");
    DateBegin = Place<TDateTimePicker>(this, GroupBox1, u"DateBegin", 35, 46, 81, 21, LT);
    DateBegin->SetKind(dtkDate);
    DateBegin->SetAccessibleName(u"Начало периода, дата");
    TimeBegin = Place<TDateTimePicker>(this, GroupBox1, u"TimeBegin", 125, 46, 56, 21, LT);
    TimeBegin->SetKind(dtkTime);
    TimeBegin->SetFormat(u"H:mm");
    TimeBegin->SetTime(0.0);
    TimeBegin->SetAccessibleName(u"Начало периода, время");

    Label3 = PlaceLabel(this, GroupBox1, u"Label3", 16, 77, u"по");
    DateEnd = Place<TDateTimePicker>(this, GroupBox1, u"DateEnd", 35, 74, 81, 21, LT);
    DateEnd->SetKind(dtkDate);
    DateEnd->SetAccessibleName(u"Конец периода, дата");
    TimeEnd = Place<TDateTimePicker>(this, GroupBox1, u"TimeEnd", 125, 74, 56, 21, LT);
    TimeEnd->SetKind(dtkTime);
    TimeEnd->SetFormat(u"H:mm");
    TimeEnd->SetTime(0.0);
    TimeEnd->SetAccessibleName(u"Конец периода, время");

    chbTripsSeparate = Place<TCheckBox>(this, GroupBox1, u"chbTripsSeparate", 16, 104, 129, 17, LT);
    chbTripsSeparate->SetCaption(u"Разбивать на рейсы");
    chbTripsSeparate->SetChecked(false);
    chbTripsSeparate->SetAccessibleName(u"Разбивать на рейсы");

    GroupBox2 = Place<TGroupBox>(this, this, u"GroupBox2", 295, 142, 201, 49, TR);
    GroupBox2->SetCaption(u"Формат выгружаемых файлов");
    rbtPLT = Place<TRadioButton>(this, GroupBox2, u"rbtPLT", 43, 20, 76, 17, LT);
    rbtPLT->SetCaption(u"PLT");
    rbtPLT->SetChecked(true);
    rbtPLT->SetAccessibleName(u"Формат файлов PLT");
    rbtKML = Place<TRadioButton>(this, GroupBox2, u"rbtKML", 115, 20, 76, 17, LT);
    rbtKML->SetCaption(u"KML");
    rbtKML->SetAccessibleName(u"Формат файлов KML");

    btnCreate = Place<TButton>(this, this, u"btnCreate", 345, 200, 97, 31, TR);
    btnCreate->SetCaption(u"Выгрузить");
    btnCreate->OnClick = [this](TObject* s) { btnCreateClick(s); };

    GroupBox4 = Place<TGroupBox>(this, this, u"GroupBox4", 295, 294, 201, 116, RB);
    Label6 = PlaceLabel(this, GroupBox4, u"Label6", 16, 10, u"Группа:");
    lblGroup = PlaceLabel(this, GroupBox4, u"lblGroup", 62, 10, u"");
    Label7 = PlaceLabel(this, GroupBox4, u"Label7", 16, 30, u"ТС:");
    lblTS = PlaceLabel(this, GroupBox4, u"lblTS", 62, 30, u"");
    // A long group name or vehicle text stops at the box's frame, shortened.
    for (TLabel* l : {lblGroup, lblTS})
        l->SetEllipsisPosition(epEndEllipsis);
    ProgressBarOne = Place<TProgressBar>(this, GroupBox4, u"ProgressBarOne", 16, 53, 170, 12, LT);
    Label1 = PlaceLabel(this, GroupBox4, u"Label1", 16, 72, u"Выполнено:");
    lblProgress = PlaceLabel(this, GroupBox4, u"lblProgress", 86, 72, u"");
    lblProgress->SetAlignment(taCenter);
    ProgressBarAll = Place<TProgressBar>(this, GroupBox4, u"ProgressBarAll", 16, 91, 170, 12, LT);
    for (TProgressBar* bar : {ProgressBarOne, ProgressBarAll}) {
        bar->SetMin(0);
        bar->SetMax(100);
        bar->SetPosition(0);
    }
    NameProgressBars(this);

    btnAbout = Place<TButton>(this, this, u"btnAbout", 345, 426, 97, 25, RB);
    btnAbout->SetCaption(u"О программе");
    btnAbout->OnClick = [this](TObject* s) { btnAboutClick(s); };

    // Tab orders, lowest first in each parent, so each lands where it is meant to.
    SetTabOrders({GroupBox1, btnAbout, GroupBox4, cblCarsList, GroupBox2, btnCreate, btnCheckAll,
                  btnDecheckAll});
    SetTabOrders({cmbPeriodTime, DateBegin, TimeBegin, DateEnd, TimeEnd, chbTripsSeparate});
    SetTabOrders({rbtPLT, rbtKML});
    SetTabOrders({ProgressBarAll, ProgressBarOne});
}

TFormReport::~TFormReport() {
    StopRun(kCloseWait);
    ClearCarsList(*cblCarsList);
    // No run reads it any more; the client is the application object's to free.
    delete GroupFileNames;
    GroupFileNames = nullptr;
    if (FormReport == this) FormReport = nullptr;
}

void TFormReport::FormShow(TObject*) {
    // Only the dates: the pickers keep their time of day (0:00 at start-up).
    DateBegin->SetDate(Date());
    DateEnd->SetDate(Date());
    ListCarsFill();
}

bool TFormReport::ListCarsFill() {
    const TBusyCursor busy;
    try {
        FillCarsList(*cblCarsList, Application);
    } catch (const EHostGone&) {
        // The host went and the user, asked once, chose to go on: the list
        // keeps what was read before it went.
    } catch (const EOleException&) {
        throw; // the client's report of a failed call, answered already
    } catch (const EOleSysError& e) {
        // No host to read the list from: the window stays, with an empty list
        // that the next "Выгрузить" fills again.
        MessageBoxA(nullptr, BoxText(HostUnreachableText(e.ErrorCode())).c_str(), "Ошибка",
                    MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

void TFormReport::cmbPeriodTimeChange(TObject*) {
    TimeBegin->SetTime(0.0);
    TimeEnd->SetTime(0.0);
    const TPeriodDates period = PresetPeriod(cmbPeriodTime->ItemIndex(), Date());
    DateBegin->SetDate(period.Begin);
    DateEnd->SetDate(period.End);
}

void TFormReport::btnCreateClick(TObject*) {
    // A press while a run is active cancels it, whatever is ticked by now.
    if (ExportThread) {
        EnableRunSettings(this, false);
        btnCreate->SetCaption(u"Выгрузить");
        // Within a moment the run has ended and the window is idle; a run
        // that the host still holds is left to end by itself, and the window
        // is idle but for the button, until it has.
        if (!StopRun(kCancelWait)) ShowIdle(false);
        return;
    }
    // No list (no host at start-up): the press fills it first; the dispatcher
    // ticks what he wants in it then.
    if (cblCarsList->Count() == 0) {
        if (!ListCarsFill() || cblCarsList->Count() > 0) return;
    }
    if (CheckedTSCount() == 0) {
        MessageBoxA(nullptr, "Не выбрано ни одного ТС", "Ошибка", MB_OK);
        return;
    }
    // An empty or reversed period has nothing to export: the host is not asked.
    const TDateTime begin = CombineDateTime(DateBegin->DateTime(), TimeBegin->DateTime());
    const TDateTime end = CombineDateTime(DateEnd->DateTime(), TimeEnd->DateTime());
    if (!(end > begin)) {
        const std::string text = "Конец периода " + PeriodEndText(end) + " не позже его начала " +
                                 PeriodEndText(begin) +
                                 ".\nВыберите период, который кончается позже, чем начинается.";
        MessageBoxA(nullptr, text.c_str(), "Ошибка", MB_OK | MB_ICONERROR);
        return;
    }
    EnableRunSettings(this, false);
    btnCreate->SetCaption(u"Отмена");
    TOleThread* thread = nullptr;
    try {
        thread = new TOleThread(true);
        thread->OnTerminate = [this](TObject* s) { OleThreadTerminate(s); };
        thread->FreeOnTerminate = true;
        thread->FrontEnd = MakeWindowFrontEnd(this, thread);
        ExportThread = thread;
        thread->Resume();
    } catch (const std::exception& e) {
        // Never started: no end of run will come to put the window back.
        ExportThread = nullptr;
        delete thread;
        OleThreadTerminate(this);
        const std::string text = std::string("Не удалось начать выгрузку:\n") + e.what();
        MessageBoxA(nullptr, text.c_str(), "Ошибка", MB_OK | MB_ICONERROR);
    }
}

void TFormReport::ShowIdle(bool exportEnabled) {
    btnCreate->SetCaption(u"Выгрузить");
    EnableRunSettings(this, true);
    btnCreate->SetEnabled(exportEnabled);
    ProgressBarAll->SetPosition(0);
    ProgressBarOne->SetPosition(0);
    lblGroup->SetCaption(u"");
    lblProgress->SetCaption(u"");
    lblTS->SetCaption(u"");
    NameProgressBars(this);
}

void TFormReport::OleThreadTerminate(TObject* Sender) {
    const bool wasLeft = runLeft;
    runLeft = false;
    ExportThread = nullptr;
    ShowIdle(true);
    // A run ends silently only when it did all it was asked: the dispatcher
    // must not go home believing tracks are exported that are not. One box
    // says why the run ended early, if an error ended it, and which files it
    // could not write.
    const auto* run = dynamic_cast<const TOleThread*>(Sender);
    if (!run || wasLeft) return;
    std::string text = RunStoppedText(*run, CheckedTSCount());
    if (const std::string failed = FailedFilesText(run->Outcome); !failed.empty())
        text += (text.empty() ? "" : "\n\n") + failed;
    if (!text.empty()) MessageBoxA(nullptr, text.c_str(), "Ошибка", MB_OK | MB_ICONERROR);
}

bool RunLeftRunning() {
    return runLeft;
}

void TFormReport::cblCarsListClick(TObject*) {
    const int index = cblCarsList->ItemIndex();
    if (index < 0) return;
    if (!cblCarsList->Header(index)) return; // ticking a vehicle is the list's own work
    // The header's data is its toggle: non-zero ticks the group, 0 clears it.
    const std::intptr_t toggle = cblCarsList->Objects(index);
    for (int i = index + 1; i < cblCarsList->Count() && !cblCarsList->Header(i); ++i)
        cblCarsList->SetChecked(i, toggle != 0);
    cblCarsList->SetObjects(index, toggle == 1 ? 0 : 1);
}

void TFormReport::btnCheckAllClick(TObject*) {
    for (int i = 0; i < cblCarsList->Count(); ++i)
        if (!cblCarsList->Header(i)) cblCarsList->SetChecked(i, true);
}

void TFormReport::btnDecheckAllClick(TObject*) {
    for (int i = 0; i < cblCarsList->Count(); ++i)
        if (!cblCarsList->Header(i)) cblCarsList->SetChecked(i, false);
}

std::int32_t TFormReport::CheckedTSCount() {
    std::int32_t count = 0;
    for (int i = 0; i < cblCarsList->Count(); ++i)
        if (!cblCarsList->Header(i) && cblCarsList->Checked(i)) ++count;
    return count;
}

void TFormReport::btnAboutClick(TObject*) {
    // A fresh dialog each time, so every opening reads the version again; the
    // pointer frees it however the modal loop ends.
    TObjectPtr<TAboutForm> about(new TAboutForm(Application));
    about->ShowModal();
}
