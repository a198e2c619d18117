#!/bin/sh
# Wine's 64-bit loader for the Windows build's programs: the tests, and the
# build steps that run what was built (CMAKE_CROSSCOMPILING_EMULATOR).
#
# Debian's Wine has no preloader to hold the low addresses a Windows process
# needs, so Wine claims them only after the system has placed the loader's
# heap, which it puts at a random place up to 1 GB above the loader. Now and
# then (here: 1 start in a count of 3,000, and in runs of the window's test)
# the heap lies where the system page of every Windows process goes
# (0x7ffe0000), and the process dies with "failed to map the shared user data:
# c0000018" before the program runs: a test fails, or a host COM starts never
# comes. Without address randomisation the heap follows the loader and that
# place stays free; every process Wine starts inherits the setting. Where the
# system refuses it (a container's seccomp profile), Wine runs as it is.
wine=/usr/lib/wine/wine64
arch=$(uname -m)
if setarch "$arch" -R true 2>/dev/null; then
    exec setarch "$arch" -R "$wine" "$@"
fi
exec "$wine" "$@"
