// The export command: the window's export run without the window. It walks the
// host's fleet as the list fill does, ticks what the arguments choose, and runs
// the export loop through a front end that prints to the console.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/ExportArgs.h"
#include "export/ExportFrontEnd.h"
#include "platform/rtl/Strings.h"

// Exit codes besides 0 and kExitBadArguments.
inline constexpr int kExitFailed = 1;        // a host read failed, a file or folder was not written
inline constexpr int kExitInterrupted = 128; // plus the signal: 130 after Ctrl+C

// The fleet in the window's list order: a header per group, then its vehicles.
struct TFleetItem {
    bool Header = false;
    UnicodeString Text;
    std::int32_t Device = 0; // 0 for a header
    bool Checked = false;
};
struct TFleetList {
    std::vector<TFleetItem> Items;
    std::vector<UnicodeString> GroupFileNames; // entry k: the (k+1)-th header's group
};

// Ticks the vehicles the arguments choose. Returns what is wrong, in Russian, for
// a group or device the host does not have, or when nothing at all is chosen;
// empty when the run can go ahead.
std::string ChooseVehicles(TFleetList& fleet, const TExportArgs& args);

// The console's front end of the export loop. Progress goes to `out`: redrawn
// in place on one line when `terminal`, as plain lines otherwise; each file
// written on a line of its own; files not written to `err`.
struct TConsoleOutput {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    bool terminal = false;
    int columns = 0; // the terminal's width; 0: unknown
};
class TCommandFrontEnd final : public IExportFrontEnd {
public:
    TCommandFrontEnd(const TFleetList& fleet, const TExportArgs& args, std::string outputRoot,
                     TConsoleOutput console);

    TSettingsRead ReadSettings() override;
    bool FormatKml() override { return args_.Kml; }
    bool TripsSeparate() override { return args_.Trips; }
    TExportItem Item(std::int32_t index) override;
    UnicodeString GroupFileName(std::int32_t ordinal) override;
    std::int32_t CheckedCount() override { return checked_; }
    std::string OutputRoot() override { return outputRoot_; }
    // Ctrl+C or SIGTERM since the console's break was watched.
    bool Terminated() override;

    void ShowVehicle(const UnicodeString& group, const UnicodeString& vehicle,
                     const UnicodeString& progress) override;
    void SetVehiclePercent(std::int32_t percent) override;
    void SetOverallPercent(std::int32_t) override {}
    void FileExported(const std::string& path, bool written) override;

    // Takes the progress line off the terminal, so what follows starts a line of its own.
    void Finish();

private:
    void Redraw();
    void ClearLine();

    const TFleetList& fleet_;
    const TExportArgs& args_;
    std::string outputRoot_;
    TConsoleOutput console_;
    std::int32_t checked_ = 0;
    std::string vehicleLine_;
    std::int32_t percent_ = -1;
    bool lineShown_ = false;
};

// The whole command, from main: argv as main has it. Returns the exit code.
int RunExportCommand(int argc, char** argv);
