// The export command: the window's export run without the window. It walks the
// host's fleet as the list fill does, ticks what the arguments choose, and runs
// the export loop through a front end that prints to the console.
#pragma once

#include <cstdint>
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

// Ticks the vehicles the arguments choose (a group's name matched in any
// case). Refusal: what is wrong, in Russian, for a group or device the host
// does not have. Nothing: when the choice is good but holds no vehicle (a
// group without vehicles), the one line that says there is nothing to export.
// Both empty when the run can go ahead.
struct TVehicleChoice {
    std::string Refusal;
    std::string Nothing;
};
TVehicleChoice ChooseVehicles(TFleetList& fleet, const TExportArgs& args);

// The fleet as `--list` prints it: each group's name on a line, then its
// vehicles as the window lists them, each after its device number; only the
// named groups when `groups` has any (matched in any case). Refusal as for
// ChooseVehicles for a name the host does not have.
struct TFleetListing {
    std::string Text;
    std::string Refusal;
};
TFleetListing ListFleet(const TFleetList& fleet, const std::vector<std::string>& groups);

// The console's front end of the export loop. Progress goes to `out`: redrawn
// in place on one line when `terminal` (a carriage return and blanks, which
// every console takes), as plain lines otherwise; each file written on a line
// of its own; files not written to `err`. Streams are 1 and 2 as
// WriteConsoleText takes them.
struct TConsoleOutput {
    int out = 1;
    int err = 2;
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
    // The characters of the progress line on the terminal now (0: none), so
    // a shorter line blanks what is left of the longer one.
    int shownWidth_ = 0;
};

// A group's name as the user may type it: Latin and Cyrillic letters in lower
// case (Ё included), every other character as it is.
UnicodeString FoldedGroupName(const UnicodeString& text);

// The whole command, from main: argv as main has it. Returns the exit code.
int RunExportCommand(int argc, char** argv);
