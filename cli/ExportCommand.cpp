#include "cli/ExportCommand.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>

#include "cli/MissedDays.h"
#include "host/HostUnreachable.h"
#include "export/ExportLoop.h"
#include "export/TrackFiles.h"
#include "host/FailedCallReport.h"
#include "host/Trassant_ocx.h"
#include "nightly/NightlyLog.h"
#include "nightly/NightlyState.h"
#include "platform/com/Apartment.h"
#include "platform/com/OleErrors.h"
#include "platform/rtl/DateTime.h"
#include "platform/win/Console.h"
#include "platform/win/ExitDeadline.h"
#include "platform/win/MessageBox.h"
#include "selection/CarsWalk.h"

using Trassant_tlb::TTrassantAutomation;

namespace {

// How long the command's end may wait on the host and on COM.
constexpr std::chrono::seconds kTeardownBound{5};

std::string Quoted(const UnicodeString& text) {
    return "«" + ToUtf8(text) + "»";
}

// The fleet as the walk hands it on; the records themselves are not kept,
// only what the run reads of them.
class TFleetReceiver final : public TCarsWalkReceiver {
public:
    explicit TFleetReceiver(TFleetList& fleet) : fleet_(fleet) {}
    void GroupsCounted(std::int32_t) override {}
    void GroupFileName(const UnicodeString& fileName) override {
        fleet_.GroupFileNames.push_back(fileName);
    }
    void GroupName(const UnicodeString& name) override {
        fleet_.Items.push_back({true, name, 0, false});
    }
    void GroupCars(std::vector<TCarEntry>& sorted) override {
        for (const TCarEntry& e : sorted)
            fleet_.Items.push_back({false, e.first, e.second->Device, false});
    }

private:
    TFleetList& fleet_;
};

// UTF-8 text cut to `columns` characters, so a redrawn line never wraps.
std::string FitColumns(const std::string& text, int columns) {
    if (columns <= 0) return text;
    int characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && ++characters > columns)
            return text.substr(0, i);
    return text;
}

int Characters(const std::string& text) {
    int characters = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++characters;
    return characters;
}

// The catch-up run under way, which keeps the first error for its log.
TMissedDays* missedRun = nullptr;

// Every error the command says passes here: the first one is the log's.
void NoteError(std::string text) {
    if (!missedRun) return;
    const std::string program = "trassant-export: ";
    if (text.rfind(program, 0) == 0) text.erase(0, program.size());
    missedRun->FirstError(text);
}

void Err(const std::string& text) {
    NoteError(text);
    WriteConsoleText(2, text);
}
void Out(const std::string& text) {
    WriteConsoleText(1, text);
}

// The groups' names the user gave, folded.
std::set<UnicodeString> FoldedNames(const std::vector<std::string>& names) {
    std::set<UnicodeString> folded;
    for (const std::string& n : names)
        folded.insert(FoldedGroupName(FromUtf8(n)));
    return folded;
}

// The first name the fleet has no group for, empty when it has all.
std::string MissingGroup(const TFleetList& fleet, const std::vector<std::string>& names) {
    std::set<UnicodeString> present;
    for (const TFleetItem& item : fleet.Items)
        if (item.Header) present.insert(FoldedGroupName(item.Text));
    for (const std::string& n : names)
        if (!present.count(FoldedGroupName(FromUtf8(n)))) return n;
    return {};
}

std::string UnknownGroupText(const TFleetList& fleet, const std::string& name) {
    std::string known;
    for (const TFleetItem& item : fleet.Items)
        if (item.Header) known += (known.empty() ? "" : ", ") + Quoted(item.Text);
    return "нет группы «" + name +
           "»; группы программы Трассант: " + (known.empty() ? "нет ни одной" : known);
}

// Boxes of a run without a window: the text goes to the error stream; the
// failed-call report is answered Yes (the run ends, as it would at the window
// when the dispatcher chose to stop), any other box with its OK.
bool reportPrinted = false;
int AnswerOnConsole(const MessageBoxRequest& box) {
    std::string text = box.text;
    const UINT buttons = box.type & MB_TYPEMASK;
    const bool question = buttons == MB_YESNO || buttons == MB_YESNOCANCEL;
    if (question) {
        // The report's last line tells the box's buttons, which a command has none of.
        const std::string answers = Trassant_tlb::FormatFailedCallBoxText("");
        if (text.size() >= answers.size() &&
            text.compare(text.size() - answers.size(), answers.size(), answers) == 0)
            text.resize(text.size() - answers.size());
        reportPrinted = true;
    }
    // A host gone with the user's own Ctrl+C (a bus in the terminal's process
    // group ends with it) is the stop, not a failure to report.
    if (!(question && ConsoleBreakSignal() != 0)) Err(text + "\n");
    return question ? IDYES : IDOK;
}

std::string Decimal(std::int64_t v) {
    return std::to_string(v);
}

// The folder that plt/ or kml/ goes into: --out made absolute (the host
// refuses a relative file name), or the program's folder.
std::string OutputRootOf(const TExportArgs& args) {
    if (args.Out.empty()) return ProgramFolder();
    std::error_code error;
    const std::filesystem::path out(std::u8string(args.Out.begin(), args.Out.end()));
    std::filesystem::path root = std::filesystem::absolute(out, error);
    if (error) root = out;
    // Without the separators that end it, unless it is a root ("/", "C:\").
    root = root.lexically_normal();
    while (!root.has_filename() && root.has_relative_path())
        root = root.parent_path();
    const std::u8string text = root.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace

UnicodeString FoldedGroupName(const UnicodeString& text) {
    UnicodeString folded = text;
    for (char16_t& c : folded) {
        if ((c >= u'A' && c <= u'Z') || (c >= u'\u0410' && c <= u'\u042F'))
            c = static_cast<char16_t>(c + 0x20);
        else if (c >= u'\u0400' && c <= u'\u040F')
            c = static_cast<char16_t>(c + 0x50);
    }
    return folded;
}

TVehicleChoice ChooseVehicles(TFleetList& fleet, const TExportArgs& args) {
    TVehicleChoice choice;
    const std::set<UnicodeString> groups = FoldedNames(args.Groups);
    std::set<std::int32_t> devices(args.Devices.begin(), args.Devices.end());
    std::set<std::int32_t> devicesFound;
    bool inChosenGroup = false;
    for (TFleetItem& item : fleet.Items) {
        if (item.Header) {
            inChosenGroup = groups.count(FoldedGroupName(item.Text)) != 0;
            continue;
        }
        const bool device = devices.count(item.Device) != 0;
        if (device) devicesFound.insert(item.Device);
        item.Checked = args.All || inChosenGroup || device;
    }

    if (const std::string g = MissingGroup(fleet, args.Groups); !g.empty()) {
        choice.Refusal = UnknownGroupText(fleet, g);
        return choice;
    }
    for (std::int32_t d : args.Devices)
        if (!devicesFound.count(d)) {
            choice.Refusal = "нет ТС с номером устройства " + Decimal(d) +
                             "; ТС и их номера устройств: trassant-export --list";
            return choice;
        }
    if (std::none_of(fleet.Items.begin(), fleet.Items.end(),
                     [](const TFleetItem& i) { return i.Checked; })) {
        // Only groups without vehicles (or a fleet without any) can get here:
        // a run with nothing to write, not a mistyped command.
        std::string named;
        for (const TFleetItem& item : fleet.Items)
            if (item.Header && groups.count(FoldedGroupName(item.Text)))
                named += (named.empty() ? "" : ", ") + Quoted(item.Text);
        choice.Nothing = args.All || named.empty()
                             ? "Выгружать нечего: у программы Трассант нет ни одного ТС."
                             : std::string("Выгружать нечего: ") +
                                   (args.Groups.size() > 1 ? "в группах " : "в группе ") + named +
                                   " нет ни одного ТС.";
    }
    return choice;
}

TFleetListing ListFleet(const TFleetList& fleet, const std::vector<std::string>& groups) {
    TFleetListing listing;
    if (const std::string g = MissingGroup(fleet, groups); !g.empty()) {
        listing.Refusal = UnknownGroupText(fleet, g);
        return listing;
    }
    const std::set<UnicodeString> chosen = FoldedNames(groups);
    std::size_t width = 1;
    for (const TFleetItem& item : fleet.Items)
        if (!item.Header) width = std::max(width, Decimal(item.Device).size());
    bool shown = false, empty = false;
    for (const TFleetItem& item : fleet.Items) {
        if (item.Header) {
            if (shown && empty) listing.Text += "  (нет ТС)\n";
            shown = chosen.empty() || chosen.count(FoldedGroupName(item.Text)) != 0;
            empty = true;
            if (shown) listing.Text += ToUtf8(item.Text) + "\n";
            continue;
        }
        empty = false;
        if (!shown) continue;
        const std::string device = Decimal(item.Device);
        listing.Text += "  " + std::string(width - device.size(), ' ') + device + "  " +
                        ToUtf8(item.Text) + "\n";
    }
    if (shown && empty) listing.Text += "  (нет ТС)\n";
    if (fleet.Items.empty()) listing.Text = "У программы Трассант нет ни одной группы.\n";
    return listing;
}

TCommandFrontEnd::TCommandFrontEnd(const TFleetList& fleet, const TExportArgs& args,
                                   std::string outputRoot, TConsoleOutput console)
    : fleet_(fleet), args_(args), outputRoot_(std::move(outputRoot)), console_(console) {
    for (const TFleetItem& item : fleet_.Items)
        if (!item.Header && item.Checked) ++checked_;
}

TSettingsRead TCommandFrontEnd::ReadSettings() {
    TSettingsRead s;
    s.DateBegin = args_.DateBegin;
    s.TimeBegin = args_.TimeBegin;
    s.DateEnd = args_.DateEnd;
    s.TimeEnd = args_.TimeEnd;
    s.ItemsCount = static_cast<std::int32_t>(fleet_.Items.size());
    return s;
}

TExportItem TCommandFrontEnd::Item(std::int32_t index) {
    TExportItem item;
    if (index < 0 || index >= static_cast<std::int32_t>(fleet_.Items.size())) return item;
    const TFleetItem& f = fleet_.Items[static_cast<std::size_t>(index)];
    item.Header = f.Header;
    item.Text = f.Text;
    item.Checked = !f.Header && f.Checked;
    item.Device = f.Device;
    return item;
}

UnicodeString TCommandFrontEnd::GroupFileName(std::int32_t ordinal) {
    if (ordinal < 0 || ordinal >= static_cast<std::int32_t>(fleet_.GroupFileNames.size()))
        return {};
    return fleet_.GroupFileNames[static_cast<std::size_t>(ordinal)];
}

bool TCommandFrontEnd::Terminated() {
    return ConsoleBreakSignal() != 0;
}

void TCommandFrontEnd::ShowVehicle(const UnicodeString& group, const UnicodeString& vehicle,
                                   const UnicodeString& progress) {
    vehicleLine_ = "ТС " + ToUtf8(progress) + ": " + ToUtf8(vehicle) + " (" + ToUtf8(group) + ")";
    percent_ = -1;
    if (console_.terminal)
        Redraw();
    else
        WriteConsoleText(console_.out, vehicleLine_ + "\n");
}

void TCommandFrontEnd::SetVehiclePercent(std::int32_t percent) {
    if (!console_.terminal || percent == percent_) return;
    percent_ = percent;
    Redraw();
}

void TCommandFrontEnd::FileExported(const std::string& path, bool written) {
    ClearLine();
    if (written)
        WriteConsoleText(console_.out, path + "\n");
    else {
        NoteError("Не удалось записать файл: " + path);
        WriteConsoleText(console_.err, "Не удалось записать файл: " + path + "\n");
    }
    if (console_.terminal) Redraw();
}

void TCommandFrontEnd::Finish() {
    ClearLine();
}

void TCommandFrontEnd::Redraw() {
    std::string line = vehicleLine_;
    if (percent_ >= 0) line += " - " + Decimal(percent_) + "%";
    // One column stays free: a line that fills the width moves some terminals to the next line.
    line = FitColumns(line, console_.columns - 1);
    const int width = Characters(line);
    // Blanks over what a longer line left, rather than an escape sequence
    // that not every console takes.
    WriteConsoleText(console_.out, "\r" + line + std::string(std::max(shownWidth_ - width, 0), ' '));
    shownWidth_ = std::max(width, 1);
}

void TCommandFrontEnd::ClearLine() {
    if (shownWidth_ == 0) return;
    WriteConsoleText(console_.out, "\r" + std::string(shownWidth_, ' ') + "\r");
    shownWidth_ = 0;
}

namespace {

// What the run did, as the last line says it. Files the stop kept from being
// written are no errors: they are said apart, when there are any.
std::string Summary(const std::string& how, std::int32_t vehicles, std::int32_t chosen,
                    std::int32_t written, std::int32_t stopped, std::int32_t failures) {
    return how + ": ТС " + Decimal(vehicles) + " из " + Decimal(chosen) +
           ", записано файлов: " + Decimal(written) +
           (stopped ? ", не записано из-за остановки: " + Decimal(stopped) : std::string()) +
           ", ошибок: " + Decimal(failures);
}

// The first words of the summary line.
const char* How(int signal, bool hostFailed, std::int32_t failures) {
    return signal == SIGINT ? "Выгрузка прервана пользователем"
           : signal         ? "Выгрузка прервана"
           : hostFailed     ? "Выгрузка остановлена ошибкой программы Трассант"
           : failures       ? "Выгрузка завершена с ошибками"
                            : "Выгрузка завершена";
}

// A host read that failed in the run: said (unless the client's report said
// it already), and true; after a stop, a host that went with the same Ctrl+C
// is the stop itself, and false.
bool HostFailed(TCommandFrontEnd& ui, const Exception& e) {
    ui.Finish();
    if (ConsoleBreakSignal()) return false;
    if (!reportPrinted) Err(std::string("Ошибка связи с программой Трассант:\n") + e.what() + "\n");
    return true;
}

// Each missed day as a period of its own, oldest first, with the files a run
// of --period yesterday on the following day writes. A day goes into the
// record only when every chosen vehicle's files of it were written; a
// failed file leaves it undone and the next day is tried; a stop or a failed
// host read ends the run, the day in flight undone.
int ExportMissedDays(TTrassantAutomation& client, TCommandFrontEnd& ui, TMissedDays& missed) {
    std::int32_t vehicles = 0, written = 0, stopped = 0, failures = 0;
    bool hostFailed = false;
    try {
        client.WaitForInitializing();
        const std::int32_t items = ui.ReadSettings().ItemsCount;
        for (const TDateTime day : missed.Days()) {
            if (ui.Terminated()) break;
            TExportOutcome outcome;
            try {
                ExportVehicles(client, ui, day, IncDay(day, 1), items, outcome);
            } catch (const Exception& e) {
                hostFailed = HostFailed(ui, e);
            }
            vehicles = outcome.Vehicles;
            written += outcome.FilesWritten;
            stopped += outcome.FilesStopped;
            failures += outcome.FilesFailed + (outcome.FolderFailed ? 1 : 0) + (hostFailed ? 1 : 0);
            if (hostFailed || outcome.Cancelled || ConsoleBreakSignal()) break;
            if (outcome.FilesFailed || outcome.FolderFailed || outcome.Vehicles < ui.CheckedCount())
                continue;
            if (const std::string error = missed.DayDone(day); !error.empty()) {
                ui.Finish();
                Err("trassant-export: " + error + "\n");
                ++failures;
            }
        }
    } catch (const Exception& e) {
        // The wait for the host's start, before any day.
        hostFailed = HostFailed(ui, e);
        if (hostFailed) ++failures;
    }
    ui.Finish();

    const int signal = ConsoleBreakSignal();
    missed.Counts(vehicles, ui.CheckedCount(), written, failures);
    Out(missed.DaysLines());
    std::string summary = Summary(How(signal, hostFailed, failures), vehicles, ui.CheckedCount(),
                                  written, stopped, failures);
    // "Выгрузка завершена: дни 11.12.2026-13.12.2026, ТС 12 из 12, ..."
    summary.insert(summary.find(": ") + 2, missed.ExportedText() + ", ");
    Out(summary + "\n");
    if (signal) return kExitInterrupted + signal;
    return failures ? kExitFailed : 0;
}

// The run in the calling thread's apartment, with one client for the walk and
// the export: the list fill's calls, then the worker's. The client is the
// caller's to let go of, once the exit code is decided.
int RunInApartment(const TExportArgs& args, TTrassantAutomation*& client) {
    TFleetList fleet;
    try {
        client = new TTrassantAutomation(nullptr);
        // The connection on its own first (the walk's first read would make
        // it): a host that cannot be reached or started at all is told apart
        // from one that answered a read with a failure, which is reported.
        try {
            client->Connect();
        } catch (const EOleSysError& e) {
            if (reportPrinted) throw;
            if (const int signal = ConsoleBreakSignal()) return kExitInterrupted + signal;
            Err("trassant-export: " + HostUnreachableText(e.ErrorCode()));
            Err(args.List ? "Список ТС не получен.\n"
                          : "Список ТС не получен, выгрузка не начата.\n");
            return kExitFailed;
        }
        TFleetReceiver receiver(fleet);
        WalkCars(*client, receiver);
    } catch (const Exception& e) {
        if (const int signal = ConsoleBreakSignal()) return kExitInterrupted + signal;
        if (!reportPrinted) Err(std::string("Ошибка связи с программой Трассант:\n") + e.what() + "\n");
        Err(args.List ? "Список ТС не получен.\n" : "Список ТС не получен, выгрузка не начата.\n");
        return kExitFailed;
    }
    if (args.List) {
        const TFleetListing listing = ListFleet(fleet, args.Groups);
        if (!listing.Refusal.empty()) {
            Err("trassant-export: " + listing.Refusal + "\n");
            return kExitBadArguments;
        }
        Out(listing.Text);
        return 0;
    }
    const TVehicleChoice choice = ChooseVehicles(fleet, args);
    if (!choice.Refusal.empty()) {
        Err("trassant-export: " + choice.Refusal + "\n");
        return kExitBadArguments;
    }
    if (!choice.Nothing.empty()) {
        Out(choice.Nothing + "\n");
        // No vehicle, no file to wait for: each day is complete as it is.
        if (missedRun)
            for (const TDateTime day : missedRun->Days())
                if (const std::string error = missedRun->DayDone(day); !error.empty()) {
                    Err("trassant-export: " + error + "\n");
                    return kExitFailed;
                }
        return 0;
    }
    if (const int signal = ConsoleBreakSignal()) return kExitInterrupted + signal;

    TConsoleOutput console;
    console.terminal = IsConsoleTerminal(console.out);
    console.columns = ConsoleColumns(console.out);
    TCommandFrontEnd ui(fleet, args, OutputRootOf(args), console);
    if (missedRun) return ExportMissedDays(*client, ui, *missedRun);
    TExportOutcome outcome;
    bool hostFailed = false;
    try {
        // The worker's frame of a window run, from the host's wait on.
        client->WaitForInitializing();
        if (!ui.Terminated()) {
            const TSettingsRead s = ui.ReadSettings();
            // The outcome counts as the loop goes, so a run that a failed read
            // ends still reports what it wrote before.
            ExportVehicles(*client, ui, CombineDateTime(s.DateBegin, s.TimeBegin),
                           CombineDateTime(s.DateEnd, s.TimeEnd), s.ItemsCount, outcome);
        }
    } catch (const Exception& e) {
        hostFailed = HostFailed(ui, e);
    }
    ui.Finish();

    const int signal = ConsoleBreakSignal();
    const std::int32_t failures =
        outcome.FilesFailed + (outcome.FolderFailed ? 1 : 0) + (hostFailed ? 1 : 0);
    Out(Summary(How(signal, hostFailed, failures), outcome.Vehicles, ui.CheckedCount(),
                outcome.FilesWritten, outcome.FilesStopped, failures) +
        "\n");
    if (signal) return kExitInterrupted + signal;
    return failures ? kExitFailed : 0;
}

} // namespace

int RunExportCommand(int argc, char** argv) {
    UseStartingConsole();
    const std::vector<std::string> words(argv + 1, argv + argc);
    const TExportArgsResult parsed = ParseExportArgs(words, Date());
    if (!parsed.Error.empty()) {
        Err("trassant-export: " + parsed.Error + "\n" + kExportUsageLine);
        return kExitBadArguments;
    }
    if (parsed.Args.Help) {
        Out(ExportUsage());
        return 0;
    }

    TConsoleApplication application(argc, argv);
    WatchConsoleBreak();
    SetMessageBoxAnswerer(AnswerOnConsole);
    int code = -1;
    std::unique_ptr<TMissedDays> missed;
    // The night's record and log, once the exit code is decided.
    auto finishMissed = [&] {
        if (!missed) return;
        missed->Finish(code);
        missed.reset();
        missedRun = nullptr;
    };
    if (parsed.Args.MissedDays) {
        missed = std::make_unique<TMissedDays>(
            parsed.Args, OutputRootOf(parsed.Args), NightlyStateFolder(),
            parsed.Args.Log.empty() ? DefaultNightlyLogPath() : parsed.Args.Log);
        missedRun = missed.get();
        code = missed->Begin();
        if (code < 0 && missed->Days().empty()) {
            // Nothing due: the host is not started for a night with no work.
            Out(missed->DaysLines() + "Выгружать нечего: все сутки по " +
                ToUtf8(FormatDateTime(u"dd.mm.yyyy", IncDay(parsed.Args.Today, -1))) +
                " уже выгружены.\n");
            code = 0;
        }
    }
    if (code < 0) {
        CoInitialize(nullptr);
        TTrassantAutomation* client = nullptr;
        code = kExitFailed;
        try {
            code = RunInApartment(parsed.Args, client);
        } catch (...) {
            FreeAndNil(client);
            throw;
        }
        // Before the host is let go: a teardown cut short below must not
        // lose the night's log.
        finishMissed();
        {
            // The run is over and said so: letting go of the host and leaving the
            // apartment wait on the host and on COM, and a command that hung
            // there would hold its caller (a script, the nightly task) and the
            // host for good.
            const TExitDeadline deadline(kTeardownBound, code);
            FreeAndNil(client);
            CoUninitialize();
        }
    }
    finishMissed();
    SetMessageBoxAnswerer(nullptr);
    return code;
}
