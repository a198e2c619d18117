#!/bin/sh
# Installs what the build, the tests and the demo run need (Debian 12, as root).
# xdg-utils: xdg-open, which the menu entry's actions run to open the export
# folders. systemd: systemd-analyze, which reads the nightly export's units in
# the install test as the user's systemd would.
set -e
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends \
    cmake ninja-build g++ pkg-config \
    qt6-base-dev libgl-dev \
    libsdbus-c++-dev libsdbus-c++-bin libsystemd-dev \
    libsqlite3-dev libgtest-dev libgmock-dev libbenchmark-dev \
    dbus-daemon dbus-bin xvfb xauth xdotool imagemagick \
    gpsbabel fonts-dejavu-core fonts-dejavu-extra file desktop-file-utils xdg-utils \
    systemd
