// The version functions: GetFileVersionInfoSizeA, GetFileVersionInfoA and
// VerQueryValueA over the version block the build gives a program
// (cmake/VersionBlock.cmake). On Windows they are the system's, reading the
// VERSIONINFO resource; on Linux the layer's, reading an ELF section laid out
// the same way. Narrow texts are UTF-8.
#pragma once

#include <WinApi.h>
