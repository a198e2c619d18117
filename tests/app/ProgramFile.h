// Program files of the system's own format for the About dialog's tests: with
// a given version block, or with none.
#pragma once

#include <optional>
#include <string>

#include "platform/win/VersionBlock.h"

namespace apptest {

// Writes a program file at `path` (the system's extension added) carrying the
// block, or none without one; returns the path written.
std::string WriteProgramFile(const std::string& path,
                             const std::optional<versionblock::Contents>& block);

// The build's program of that name, beside the test's own.
std::string BuiltProgram(const std::string& name);

} // namespace apptest
