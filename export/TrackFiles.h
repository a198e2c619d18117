// The names of the track files and the period texts the host is given.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"

// "dd.mm.yyyy hh:mm:ss", with ':' whatever the regional settings say.
UnicodeString HostPeriodText(TDateTime value);

// The characters of the trip count in decimal: 1 for 0-9 trips, 2 for 10-99 ...
int TripNumberWidth(std::int32_t tripCount);

// <folder>/<device>__<begin>__<end>__<trip>.<extension>, the times as
// "yyyy.mm.dd_hh-mm-ss", the trip number left-padded with '0' to the width.
std::string TrackFileName(const std::string& folder, std::int32_t device, TDateTime begin,
                          TDateTime end, std::int32_t tripNumber, int width,
                          const std::string& extension);

// The folder of the program's executable, where the "plt" and "kml" folders go.
std::string ProgramFolder();
// Test seam: while set (non-empty), ProgramFolder answers this folder.
void SetProgramFolderForTests(std::string folder);
