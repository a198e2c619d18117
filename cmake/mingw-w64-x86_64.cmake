# Cross build for 64-bit Windows with Debian's MinGW-w64 (preset "windows").
#
# The POSIX-threads flavour of the compiler: the Win32 flavour of GCC 12 has no
# std::mutex or std::thread, which the platform layer and the host use. The
# runtime is linked in statically, so a program runs from any folder of a
# machine that has never seen MinGW (and a Wine prefix needs no DLLs copied).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TRASSANT_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TRASSANT_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TRASSANT_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TRASSANT_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TRASSANT_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Programs built here run under Wine: tests, and build steps that run what was
# built. Debian 12 keeps the 64-bit loader off PATH (plain "wine" asks for the
# 32-bit one); cmake/wine.sh runs it with the address space laid out the same
# each time (it says why). The prefix, locale and the rest of Wine's settings
# are the tests' business (cmake/WineTests.cmake), not the toolchain's.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine.sh CACHE FILEPATH
    "Runs the Windows programs of the build (tests) on this machine")
set(TRASSANT_WINESERVER /usr/lib/wine/wineserver CACHE FILEPATH
    "The Wine server that belongs to CMAKE_CROSSCOMPILING_EMULATOR")
