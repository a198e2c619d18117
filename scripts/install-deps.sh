#!/bin/sh
# Installs what the build, the tests and the demo run need (Debian 12, as root).
# xdg-utils: xdg-open, which the menu entry's actions run to open the export
# folders. at-spi2-core and python3-pyatspi: the accessibility bus and the
# reader of it that the window's accessibility test reads the window with. systemd: systemd-analyze, which reads the nightly export's units in
# the install test as the user's systemd would.
set -e
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends \
    cmake ninja-build g++ pkg-config \
    qt6-base-dev libgl-dev libxcb1-dev \
    libsdbus-c++-dev libsdbus-c++-bin libsystemd-dev \
    libsqlite3-dev libgtest-dev libgmock-dev libbenchmark-dev \
    dbus-daemon dbus-bin xvfb xauth xdotool imagemagick \
    gpsbabel fonts-dejavu-core fonts-dejavu-extra file desktop-file-utils xdg-utils \
    systemd at-spi2-core python3-pyatspi

# The Windows build (preset "windows"): MinGW-w64 (with widl), GoogleTest's
# sources to build for it, Wine to run its tests, Wine's IDL files for widl,
# the Russian locale the tests run Wine in, what makes the SQLite
# amalgamation from Debian's source package (tclsh, make, xz), and pgrep for the
# comparison with the Linux build.
apt-get install -y --no-install-recommends \
    g++-mingw-w64-x86-64 mingw-w64-tools googletest wine64 libwine-dev locales \
    tcl make xz-utils procps nsis zip unzip
# Wine's Tahoma and Marlett: the Windows windows looked at under Xvfb in a
# prefix of their own (the tests' prefix draws nowhere and needs neither).
apt-get install -y --no-install-recommends fonts-wine
if ! grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    if grep -q '^# *ru_RU.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
        sed -i 's/^# *ru_RU.UTF-8 UTF-8/ru_RU.UTF-8 UTF-8/' /etc/locale.gen
    else
        echo 'ru_RU.UTF-8 UTF-8' >>/etc/locale.gen
    fi
    locale-gen
fi
# Only the Windows build needs it: a failure to fetch it must not stop the Linux one.
"$(dirname "$0")/sqlite-amalgamation.sh" ||
    echo "install-deps.sh: SQLite для сборки под Windows не получен; сборка для Linux его не требует" >&2
