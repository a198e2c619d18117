#!/bin/sh
# Installs what the build, the tests and the demo run need (Debian 12, as root).
set -e
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends \
    cmake ninja-build g++ pkg-config \
    qt6-base-dev libgl-dev \
    libsdbus-c++-dev libsdbus-c++-bin libsystemd-dev \
    libsqlite3-dev libgtest-dev libgmock-dev libbenchmark-dev \
    dbus-daemon dbus-bin xvfb xauth xdotool imagemagick \
    gpsbabel fonts-dejavu-core fonts-dejavu-extra file desktop-file-utils
