#include "cli/ExportCommand.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "host/HostUnreachable.h"
#include "export/ExportLoop.h"
#include "export/TrackFiles.h"
#include "host/FailedCallReport.h"
#include "host/Trassant_ocx.h"
#include "platform/com/Apartment.h"
#include "platform/com/OleErrors.h"
#include "platform/rtl/DateTime.h"
#include "platform/win/Console.h"
#include "platform/win/MessageBox.h"
#include "selection/CarsWalk.h"

using Trassant_tlb::TTrassantAutomation;

namespace {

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
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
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

std::string ChooseVehicles(TFleetList& fleet, const TExportArgs& args) {
    std::set<std::string> groups(args.Groups.begin(), args.Groups.end());
    std::set<std::int32_t> devices(args.Devices.begin(), args.Devices.end());
    std::set<std::string> groupsFound;
    std::set<std::int32_t> devicesFound;
    bool inChosenGroup = false;
    for (TFleetItem& item : fleet.Items) {
        if (item.Header) {
            inChosenGroup = groups.count(ToUtf8(item.Text)) != 0;
            if (inChosenGroup) groupsFound.insert(ToUtf8(item.Text));
            continue;
        }
        const bool device = devices.count(item.Device) != 0;
        if (device) devicesFound.insert(item.Device);
        item.Checked = args.All || inChosenGroup || device;
    }

    for (const std::string& g : args.Groups)
        if (!groupsFound.count(g)) {
            std::string known;
            for (const TFleetItem& item : fleet.Items)
                if (item.Header) known += (known.empty() ? "" : ", ") + Quoted(item.Text);
            return "нет группы «" + g +
                   "»; группы программы Трассант: " + (known.empty() ? "нет ни одной" : known);
        }
    for (std::int32_t d : args.Devices)
        if (!devicesFound.count(d)) return "нет ТС с номером устройства " + Decimal(d);
    if (std::none_of(fleet.Items.begin(), fleet.Items.end(),
                     [](const TFleetItem& i) { return i.Checked; }))
        return "Не выбрано ни одного ТС";
    return {};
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
    if (console_.terminal) {
        Redraw();
    } else {
        std::fprintf(console_.out, "%s\n", vehicleLine_.c_str());
        std::fflush(console_.out);
    }
}

void TCommandFrontEnd::SetVehiclePercent(std::int32_t percent) {
    if (!console_.terminal || percent == percent_) return;
    percent_ = percent;
    Redraw();
}

void TCommandFrontEnd::FileExported(const std::string& path, bool written) {
    ClearLine();
    if (written) {
        std::fprintf(console_.out, "%s\n", path.c_str());
        std::fflush(console_.out);
    } else {
        std::fprintf(console_.err, "Не удалось записать файл: %s\n", path.c_str());
        std::fflush(console_.err);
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
    std::fprintf(console_.out, "\r%s\x1b[K", line.c_str());
    std::fflush(console_.out);
    lineShown_ = true;
}

void TCommandFrontEnd::ClearLine() {
    if (!lineShown_) return;
    std::fprintf(console_.out, "\r\x1b[K");
    lineShown_ = false;
}

namespace {

// What the run did, as the last line says it.
std::string Summary(const char* how, std::int32_t vehicles, std::int32_t chosen,
                    std::int32_t written, std::int32_t failures) {
    return std::string(how) + ": ТС " + Decimal(vehicles) + " из " + Decimal(chosen) +
           ", записано файлов: " + Decimal(written) + ", ошибок: " + Decimal(failures);
}

// The run in the calling thread's apartment, with one client for the walk and
// the export: the list fill's calls, then the worker's.
int RunInApartment(const TExportArgs& args) {
    TTrassantAutomation* client = nullptr;
    struct ClientEnd {
        TTrassantAutomation*& client;
        ~ClientEnd() { FreeAndNil(client); }
    } clientEnd{client};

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
            std::fprintf(stderr, "trassant-export: %s", HostUnreachableText(e.ErrorCode()).c_str());
            std::fprintf(stderr, "Список ТС не получен, выгрузка не начата.\n");
            return kExitFailed;
        }
        TFleetReceiver receiver(fleet);
        WalkCars(*client, receiver);
    } catch (const Exception& e) {
        if (!reportPrinted)
            std::fprintf(stderr, "Ошибка связи с программой Трассант:\n%s\n", e.what());
        std::fprintf(stderr, "Список ТС не получен, выгрузка не начата.\n");
        return kExitFailed;
    }
    if (const std::string refusal = ChooseVehicles(fleet, args); !refusal.empty()) {
        std::fprintf(stderr, "trassant-export: %s\n", refusal.c_str());
        return kExitBadArguments;
    }
    if (const int signal = ConsoleBreakSignal()) return kExitInterrupted + signal;

    TConsoleOutput console;
    console.terminal = IsConsoleTerminal(STDOUT_FILENO);
    console.columns = ConsoleColumns(STDOUT_FILENO);
    TCommandFrontEnd ui(fleet, args, OutputRootOf(args), console);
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
        ui.Finish();
        if (!reportPrinted)
            std::fprintf(stderr, "Ошибка связи с программой Трассант:\n%s\n", e.what());
        hostFailed = true;
    }
    ui.Finish();

    const int signal = ConsoleBreakSignal();
    const std::int32_t failures =
        outcome.FilesFailed + (outcome.FolderFailed ? 1 : 0) + (hostFailed ? 1 : 0);
    const char* how = signal ? "Выгрузка прервана"
                      : hostFailed ? "Выгрузка остановлена ошибкой программы Трассант"
                      : failures ? "Выгрузка завершена с ошибками"
                                 : "Выгрузка завершена";
    std::printf(
        "%s\n",
        Summary(how, outcome.Vehicles, ui.CheckedCount(), outcome.FilesWritten, failures).c_str());
    std::fflush(stdout);
    if (signal) return kExitInterrupted + signal;
    return failures ? kExitFailed : 0;
}

} // namespace

int RunExportCommand(int argc, char** argv) {
    UseStartingConsole();
    const std::vector<std::string> words(argv + 1, argv + argc);
    const TExportArgsResult parsed = ParseExportArgs(words, Date());
    if (!parsed.Error.empty()) {
        std::fprintf(stderr, "trassant-export: %s\n%s", parsed.Error.c_str(), kExportUsageLine);
        return kExitBadArguments;
    }
    if (parsed.Args.Help) {
        std::fputs(kExportUsage, stdout);
        return 0;
    }

    TConsoleApplication application(argc, argv);
    WatchConsoleBreak();
    SetMessageBoxAnswerer(AnswerOnConsole);
    CoInitialize(nullptr);
    const int code = RunInApartment(parsed.Args);
    CoUninitialize();
    SetMessageBoxAnswerer(nullptr);
    return code;
}
