#!/bin/sh
# Export commands started all at once on a cold session, as a scheduler or a
# script starts them: nothing of Wine running yet (no wineserver, no services,
# no host), so the clients, Wine's services and the host COM starts for them
# all come up together. Each of COUNT... commands must end with exit code 0
# within a bound, its folder must hold the files its summary counted (and
# nothing else: no temporary), and no host may be left 15 s after the last
# client, with --idle-exit 3.
#
#   cold_start_clients.sh WINDOWS_BUILD COUNT...
#
# Run by ctest in the Windows build: the prefix of the run's fixture is copied
# to one of this test's own, whose wineserver this test starts and ends, so
# every case begins cold and the other tests' wineserver is never touched.
set -u
windows=$1
shift
wine=${TRASSANT_WINE:-$(dirname "$0")/../../../cmake/wine.sh}
wineserver=${TRASSANT_WINESERVER:-/usr/lib/wine/wineserver}
: "${WINEPREFIX:?WINEPREFIX must name the prefix of the tests}"
# Generous: a cold start under load takes tens of seconds; a command that
# hangs after its work never ends.
client_bound=${TRASSANT_COLD_CLIENT_BOUND:-150}
work=$windows/cold-start
rm -rf "$work"
mkdir -p "$work"
cp -a "$WINEPREFIX" "$work/prefix" || { echo "FAIL: the prefix was not copied" >&2; exit 1; }
export WINEPREFIX="$work/prefix"
trap '"$wineserver" -k >/dev/null 2>&1 </dev/null; rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
winpath() {
    printf 'Z:%s' "$1" | tr / '\\'
}
# The hosts that run in this test's prefix (not another test's or person's).
hosts() {
    for pid in $(pgrep -f 'trassant-host\.exe'); do
        tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qx "WINEPREFIX=$WINEPREFIX" &&
            echo "$pid"
    done
}
cold() {
    "$wineserver" -k >/dev/null 2>&1 </dev/null
    "$wineserver" -w >/dev/null 2>&1 </dev/null
}

# Registered, and the store made, in the prefix; then everything of Wine ended.
timeout 120 "$wine" "$windows/bin/trassant-host.exe" /RegServer >"$work/wine.log" 2>&1 </dev/null ||
    fail "trassant-host.exe /RegServer"
timeout 120 "$wine" "$windows/bin/e2e_make_store.exe" "$(winpath "$work/fleet.sqlite")" \
    >>"$work/wine.log" 2>&1 </dev/null || fail "the store was not made"
export TRASSANT_HOST_ARGS="--db $(winpath "$work/fleet.sqlite") --idle-exit 3"

for count in "$@"; do
    cold
    case=$work/$count
    mkdir -p "$case"
    started=$(date +%s)
    i=1
    while [ "$i" -le "$count" ]; do
        mkdir -p "$case/out$i"
        (
            timeout -k 5 "$client_bound" "$wine" "$windows/bin/trassant-export.com" --export --all \
                --period yesterday --out "$(winpath "$case/out$i")" \
                >"$case/c$i.out" 2>"$case/c$i.err" </dev/null
            echo $? >"$case/c$i.code"
        ) &
        i=$((i + 1))
    done
    wait
    last=$(date +%s)
    i=1
    while [ "$i" -le "$count" ]; do
        code=$(cat "$case/c$i.code")
        [ "$code" = 0 ] || {
            cat "$case/c$i.out" "$case/c$i.err"
            fail "$count clients: client $i ended with $code (124: still running after ${client_bound} s)"
        }
        summary=$(tr -d '\r' <"$case/c$i.out" | tail -n 1)
        counted=$(printf '%s\n' "$summary" | sed -n 's/.*записано файлов: \([0-9]*\).*/\1/p')
        [ -n "$counted" ] && [ "$counted" -gt 0 ] ||
            fail "$count clients: client $i said no files written: $summary"
        found=$(find "$case/out$i" -type f | wc -l)
        [ "$found" = "$counted" ] ||
            fail "$count clients: client $i counted $counted files, its folder holds $found"
        i=$((i + 1))
    done
    # Every client had ended by $last; a host may take its idle time and its
    # way out, and no longer.
    while [ -n "$(hosts)" ]; do
        [ $(($(date +%s) - last)) -le 15 ] ||
            fail "$count clients: a host (pid $(hosts | tr '\n' ' ')) is left 15 s after the last client"
        sleep 0.5
    done
    echo "$count clients from a cold start: all ended with 0 within $((last - started)) s," \
        "$counted files each, no host left $(($(date +%s) - last)) s after the last"
done
