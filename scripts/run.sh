#!/bin/sh
# Runs the module from the build against the stand-in host: the window, or,
# with arguments, the command (scripts/run.sh --export ..., --list, --help).
# The host is started by the session bus on the module's first call (D-Bus
# activation). What the bus daemon, the host and the toolkit print on their
# own goes to a log file (TRASSANT_LOG, by default run.log in the build
# folder); the module's own messages stay on the terminal.
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TRASSANT_BUILD:-$root/build/default}"
log="${TRASSANT_LOG:-$build/run.log}"
if [ ! -x "$build/bin/trassant-export" ]; then
    echo "trassant-export в $build ещё не собрана; соберите её: cmake --preset default && cmake --build --preset default" >&2
    exit 1
fi
if [ $# -eq 0 ] && [ -z "$DISPLAY" ] && [ -z "$WAYLAND_DISPLAY" ] && [ -z "$QT_QPA_PLATFORM" ]; then
    echo "Нет дисплея для окна программы; запустите её под виртуальным X-сервером: xvfb-run -a scripts/run.sh (без окна: scripts/run.sh --export --help)" >&2
    exit 1
fi
: >>"$log"
# Without a runtime folder the toolkit says so on every start; a private one
# for this run keeps it quiet.
if [ -z "$XDG_RUNTIME_DIR" ]; then
    XDG_RUNTIME_DIR="$(mktemp -d)"
    export XDG_RUNTIME_DIR
    runtime_made="$XDG_RUNTIME_DIR"
fi
cleanup() {
    if [ -n "$daemon_pid" ]; then kill "$daemon_pid" 2>/dev/null || true; fi
    rm -rf "$bus_files"
    if [ -n "$runtime_made" ]; then rm -rf "$runtime_made"; fi
}
trap cleanup EXIT
# Ctrl+C is for the module (the command stops its run and sums it up); the
# script waits for it and then tidies up.
trap ':' INT TERM

if [ -z "$DBUS_SESSION_BUS_ADDRESS" ]; then
    # No session bus: a private one whose service folder knows trassant-host,
    # in a session of its own, so a Ctrl+C typed here reaches the module only
    # and the host finishes the file it is writing.
    bus_files="$(mktemp -d)"
    setsid dbus-daemon --config-file="$build/dbus/session.conf" --nofork \
        --print-address=3 --print-pid=4 3>"$bus_files/address" 4>"$bus_files/pid" \
        </dev/null >>"$log" 2>&1 &
    tries=0
    while [ ! -s "$bus_files/address" ] || [ ! -s "$bus_files/pid" ]; do
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ]; then
            echo "Не удалось запустить шину D-Bus для программы; подробности: $log" >&2
            exit 1
        fi
        sleep 0.1
    done
    daemon_pid="$(head -n 1 "$bus_files/pid")"
    DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$bus_files/address")"
    export DBUS_SESSION_BUS_ADDRESS
else
    # A session bus is running: teach it where trassant-host is.
    services="${XDG_DATA_HOME:-$HOME/.local/share}/dbus-1/services"
    mkdir -p "$services"
    # Only the host's own service file: the build's folder also holds the tests' host.
    for f in "$build"/dbus/services/*.service; do
        if grep -q '^Exec=.*/trassant-host$' "$f"; then cp "$f" "$services"/; fi
    done
    dbus-send --session --type=method_call --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.ReloadConfig >/dev/null 2>&1 || true
fi

set +e
"$build/bin/trassant-export" "$@"
code=$?
exit "$code"
