#!/bin/sh
# Runs the module against the stand-in host. The host is started by the session
# bus on the module's first call (D-Bus activation).
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TRASSANT_BUILD:-$root/build/default}"
if [ ! -x "$build/bin/trassant-export" ]; then
    echo "trassant-export в $build ещё не собрана; соберите её: cmake --preset default && cmake --build --preset default" >&2
    exit 1
fi
if [ -z "$DISPLAY" ] && [ -z "$WAYLAND_DISPLAY" ] && [ -z "$QT_QPA_PLATFORM" ]; then
    echo "Нет дисплея для окна программы; запустите её под виртуальным X-сервером: xvfb-run -a scripts/run.sh" >&2
    exit 1
fi
if [ -z "$DBUS_SESSION_BUS_ADDRESS" ]; then
    # No session bus: a private one whose service folder knows trassant-host.
    exec dbus-run-session --config-file="$build/dbus/session.conf" -- "$build/bin/trassant-export"
fi
# A session bus is running: teach it where trassant-host is, then start the module.
services="${XDG_DATA_HOME:-$HOME/.local/share}/dbus-1/services"
mkdir -p "$services"
# Only the host's own service file: the build's folder also holds the tests' host.
for f in "$build"/dbus/services/*.service; do
    if grep -q '^Exec=.*/trassant-host$' "$f"; then cp "$f" "$services"/; fi
done
dbus-send --session --type=method_call --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.ReloadConfig >/dev/null 2>&1 || true
exec "$build/bin/trassant-export"
