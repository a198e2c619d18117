#!/bin/sh
# The Linux window read through the accessibility bus (AT-SPI) as a screen
# reader reads it, and an export done with the keyboard alone: on an X server
# of its own and a private session bus that starts trassant-host with its demo
# fleet (each computation slowed a little, so a run lasts long enough to be
# cancelled), the program copied into a folder of the test's own, whose kml/
# the run writes. window_access.py prints the tree it read.
#
#   window_access_under_x.sh BUILD
set -u
build=$1
here=$(cd "$(dirname "$0")" && pwd)
for tool in xvfb-run xauth xdotool dbus-daemon dbus-run-session; do
    command -v "$tool" >/dev/null || {
        echo "The test needs $tool (scripts/install-deps.sh installs it)." >&2
        exit 1
    }
done
if [ ! -x /usr/libexec/at-spi-bus-launcher ] || ! /usr/bin/python3 -c 'import pyatspi' 2>/dev/null; then
    echo "The test needs at-spi2-core and python3-pyatspi (scripts/install-deps.sh installs them)." >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/.local/share" "$work/program" "$work/runtime"
chmod 700 "$work/runtime"
cp "$build/bin/trassant-export" "$work/program/"
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_RUNTIME_DIR="$work/runtime"
export LANG=ru_RU.UTF-8 QT_QPA_PLATFORM=xcb TRASSANT_HOST_ARGS="--compute-ms=300"
unset DBUS_SESSION_BUS_ADDRESS
xvfb-run -a -s "-screen 0 1280x1024x24" \
    dbus-run-session --config-file="$build/dbus/session.conf" -- \
    /usr/bin/python3 "$here/window_access.py" "$work/program/trassant-export"
