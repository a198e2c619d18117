// The seam between the export loop and what drives it: the window (through
// its main thread) or a command without a window. The loop reads its settings
// and the list through it and tells it its progress; each read answers the
// front end's state at the moment it is made, and the updates come in order.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"

// What the period pickers hold, and the list's size.
struct TSettingsRead {
    TDateTime DateBegin, TimeBegin, DateEnd, TimeEnd;
    std::int32_t ItemsCount = 0;
};

// One item of the vehicle list as the loop sees it when it reaches it.
struct TExportItem {
    bool Header = false;
    bool Checked = false;
    UnicodeString Text;
    std::int32_t Device = 0; // the vehicle's record; 0 for a header
};

class IExportFrontEnd {
public:
    virtual ~IExportFrontEnd() = default;

    // Reads.
    virtual TSettingsRead ReadSettings() = 0;
    virtual bool FormatKml() = 0;
    virtual bool TripsSeparate() = 0;
    virtual TExportItem Item(std::int32_t index) = 0;
    // The host's file name of the group of the (ordinal+1)-th header.
    virtual UnicodeString GroupFileName(std::int32_t ordinal) = 0;
    // The number of ticked vehicles now.
    virtual std::int32_t CheckedCount() = 0;
    // The folder in which the "plt" or "kml" folder is made.
    virtual std::string OutputRoot() = 0;
    // Whether the run was asked to stop.
    virtual bool Terminated() = 0;

    // Updates: the group's name, the vehicle's text and "n из total"; the
    // host's percentage for the vehicle; the share of the vehicles done.
    virtual void ShowVehicle(const UnicodeString& group, const UnicodeString& vehicle,
                             const UnicodeString& progress) = 0;
    virtual void SetVehiclePercent(std::int32_t percent) = 0;
    virtual void SetOverallPercent(std::int32_t percent) = 0;

    // Outcomes, for front ends that list them: each file asked for, whether
    // the host wrote it.
    virtual void FileExported(const std::string& /*path*/, bool /*written*/) {}
};
