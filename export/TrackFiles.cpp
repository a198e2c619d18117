/*
 * Builds the period texts given to the host and the track file paths, and finds the folder those
 * files go under. TrackFileName left-pads the trip number to the width that TripNumberWidth takes
 * from the trip count.
 */
#include "export/TrackFiles.h"

#include <mutex>

#include "platform/win/Files.h"

namespace {
std::mutex folderMutex;
std::string folderForTests;
} // namespace

UnicodeString HostPeriodText(TDateTime value) {
    return FormatDateTime(u"dd.mm.yyyy hh:mm:ss", value);
}

int TripNumberWidth(std::int32_t tripCount) {
    // 12 trips gives "12", so width 2; a negative count also counts its minus sign.
    return static_cast<int>(std::to_string(tripCount).size());
}

std::string TrackFileName(const std::string& folder, std::int32_t device, TDateTime begin,
                          TDateTime end, std::int32_t tripNumber, int width,
                          const std::string& extension) {
    std::string trip = std::to_string(tripNumber);
    if (static_cast<int>(trip.size()) < width)
        trip.insert(0, static_cast<std::size_t>(width) - trip.size(), '0');
    return folder + PathDelim + std::to_string(device) + "__" +
           ToUtf8(FormatDateTime(u"yyyy.mm.dd_hh-mm-ss", begin)) + "__" +
           ToUtf8(FormatDateTime(u"yyyy.mm.dd_hh-mm-ss", end)) + "__" + trip + "." + extension;
}

std::string ProgramFolder() {
    {
        std::lock_guard<std::mutex> lock(folderMutex);
        // Only this check is locked; the executable's folder is read outside the lock.
        if (!folderForTests.empty()) return folderForTests;
    }
    return ExtractFileDir(GetModuleFileName());
}

void SetProgramFolderForTests(std::string folder) {
    std::lock_guard<std::mutex> lock(folderMutex);
    folderForTests = std::move(folder);
}
