/*
 * Adapts the report window to the export run's front-end interface, so the worker thread reads
 * settings and list items and sends progress without touching controls itself. Each override runs
 * its work through OnMain, which goes through TThread::Synchronize and skips the work once Detach
 * has cleared the form pointer. A skipped read returns its default-initialised value. The factory
 * gives the worker a new front end, and DetachWindowFrontEnd reaches it back through the interface
 * when the window stops waiting.
 */
#include "app/ExportWindow.h"

#include "app/Main.h"
#include "export/TrackFiles.h"
#include "platform/vcl/Thread.h"
#include "selection/CarsFill.h"

namespace {

class TWindowFrontEnd final : public IExportFrontEnd {
public:
    TWindowFrontEnd(TFormReport* form, TThread* thread) : form_(form), thread_(thread) {}

    TSettingsRead ReadSettings() override {
        // All five values are read in one main-thread call, so they come from the same moment.
        TSettingsRead s;
        OnMain([&] {
            s.DateBegin = form_->DateBegin->DateTime();
            s.TimeBegin = form_->TimeBegin->DateTime();
            s.DateEnd = form_->DateEnd->DateTime();
            s.TimeEnd = form_->TimeEnd->DateTime();
            s.ItemsCount = form_->cblCarsList->Count();
        });
        return s;
    }
    bool FormatKml() override {
        bool v = false;
        OnMain([&] { v = form_->rbtKML->Checked(); });
        return v;
    }
    bool TripsSeparate() override {
        bool v = false;
        OnMain([&] { v = form_->chbTripsSeparate->Checked(); });
        return v;
    }
    TExportItem Item(std::int32_t index) override {
        TExportItem item;
        // A header yields only Header and Text; Checked and Device stay at their defaults, as they
        // do for an index out of range.
        OnMain([&] {
            TCheckListBox* list = form_->cblCarsList;
            // The list only changes by a fill, and no fill runs during a run;
            // an index past its end reads as an unticked item all the same.
            if (index >= list->Count()) return;
            item.Header = list->Header(index);
            item.Text = list->Items().Strings(index);
            if (item.Header) return;
            item.Checked = list->Checked(index);
            // When CarRecord finds no record, Device keeps its default.
            if (const TCarsParams* record = CarRecord(*list, index)) item.Device = record->Device;
        });
        return item;
    }
    UnicodeString GroupFileName(std::int32_t ordinal) override {
        UnicodeString name;
        OnMain([&] {
            // GroupFileNames may be null, and a negative or too large ordinal gives an empty name.
            if (GroupFileNames && ordinal >= 0 && ordinal < GroupFileNames->Count())
                name = GroupFileNames->Strings(ordinal);
        });
        return name;
    }
    std::int32_t CheckedCount() override {
        std::int32_t n = 0;
        OnMain([&] { n = form_->CheckedTSCount(); });
        return n;
    }
    // This read and Terminated below are made on the calling thread, not through OnMain, so both
    // still answer after Detach.
    std::string OutputRoot() override { return ProgramFolder(); }
    bool Terminated() override { return thread_->Terminated(); }

    void ShowVehicle(const UnicodeString& group, const UnicodeString& vehicle,
                     const UnicodeString& progress) override {
        OnMain([&] {
            form_->lblGroup->SetCaption(group);
            form_->lblTS->SetCaption(vehicle);
            form_->lblProgress->SetCaption(progress);
            // Called after the captions change, so the bars' accessible names describe the new
            // vehicle and count.
            NameProgressBars(form_);
        });
    }
    void SetVehiclePercent(std::int32_t percent) override {
        OnMain([&] { form_->ProgressBarOne->SetPosition(percent); });
    }
    void SetOverallPercent(std::int32_t percent) override {
        OnMain([&] { form_->ProgressBarAll->SetPosition(percent); });
    }

    // Let go of the window: reads answer as for an empty list, updates show
    // nowhere. Main thread.
    void Detach() { form_ = nullptr; }

private:
    // On the main thread, and only while the window is still the run's.
    template <class F> void OnMain(F&& f) {
        // The overrides read locals that f sets, so they rely on Synchronize having run f before
        // it returns.
        TThread::Synchronize(thread_, [&] {
            // Detach also runs on the main thread, so form_ cannot be cleared between this check
            // and f.
            if (form_) f();
        });
    }

    TFormReport* form_;
    TThread* thread_;
};

} // namespace

void NameProgressBars(TFormReport* form) {
    // A bar alone says only a percentage; the labels beside it say of what.
    const UnicodeString vehicle = form->lblTS->Caption();
    const UnicodeString reached = form->lblProgress->Caption();
    // An empty label gives the bare name; lblProgress showing "3 из 8" names the overall bar
    // "Выполнено, ТС: 3 из 8".
    form->ProgressBarOne->SetAccessibleName(vehicle.empty() ? UnicodeString(u"Выгрузка ТС")
                                                            : u"Выгрузка ТС: " + vehicle);
    form->ProgressBarAll->SetAccessibleName(reached.empty() ? UnicodeString(u"Выполнено")
                                                            : u"Выполнено, ТС: " + reached);
}

void DetachWindowFrontEnd(IExportFrontEnd* frontEnd) {
    // Any other front end, or null, is left as it is.
    if (auto* window = dynamic_cast<TWindowFrontEnd*>(frontEnd)) window->Detach();
}

std::unique_ptr<IExportFrontEnd> MakeWindowFrontEnd(TFormReport* form, TThread* thread) {
    // The front end owns neither the form nor the thread; it keeps the thread pointer for
    // Synchronize and Terminated.
    return std::make_unique<TWindowFrontEnd>(form, thread);
}
