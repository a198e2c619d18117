/*
 * Copies the running test program to the path plus ".exe", strips all of its resources and, when a
 * block is given, adds it as the only version resource, returning the copy's name. Failing to copy
 * the file, to open its resources for update or to commit the update throws std::runtime_error.
 */
#include "tests/app/ProgramFile.h"

#include <windows.h>

#include <stdexcept>

#include "platform/rtl/Strings.h"
#include "platform/win/Files.h"

namespace apptest {

namespace {

// Converts UTF-8 to UTF-16, then copies it unit by unit into wchar_t, which is 16-bit on Windows.
std::wstring Wide(const std::string& s) {
    const std::u16string u = FromUtf8(s);
    return std::wstring(u.begin(), u.end());
}

} // namespace

// A copy of the test's own program whose resources are replaced by the block
// alone (a VERSIONINFO resource), or by nothing.
std::string WriteProgramFile(const std::string& path,
                             const std::optional<versionblock::Contents>& block) {
    const std::string file = path + ".exe";
    if (!CopyFileW(Wide(GetModuleFileName()).c_str(), Wide(file).c_str(), FALSE))
        throw std::runtime_error("the program could not be copied to " + file);
    // TRUE deletes the copy's existing resources, so only what is added below remains.
    HANDLE update = BeginUpdateResourceW(Wide(file).c_str(), TRUE);
    if (!update) throw std::runtime_error("the resources of " + file + " cannot be written");
    if (block) {
        std::vector<std::uint8_t> bytes = versionblock::Build(*block);
        UpdateResourceW(update, MAKEINTRESOURCEW(16), MAKEINTRESOURCEW(1), // RT_VERSION
                        MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), bytes.data(),
                        static_cast<DWORD>(bytes.size()));
    }
    if (!EndUpdateResourceW(update, FALSE))
        throw std::runtime_error("the resources of " + file + " were not written");
    return file;
}

std::string BuiltProgram(const std::string& name) {
    return ExtractFileDir(GetModuleFileName()) + PathDelim + name + ".exe";
}

} // namespace apptest
