#!/bin/sh
# The export command of the Windows build under Wine against trassant-host.exe
# started by COM, and the Linux build's against its host on a private bus, for
# the same store: the same file names, the same points (gpsbabel's reading),
# the same bytes, and the same calls in the hosts' journals (the polls of a
# running computation aside: their number is the machine's). Then a host that
# dies in the middle of a Windows run: exit code 1, the older file intact.
#
#   compare_with_linux.sh WINDOWS_BUILD LINUX_BUILD
#
# Run by ctest in the Windows build (WINEPREFIX and the rest from its fixture).
# Each run is bounded: a run that hangs fails the comparison, named.
set -u
windows=$1
linux=$2
wine=${TRASSANT_WINE:-$(dirname "$0")/../../../cmake/wine.sh}
work=$(mktemp -d)
# The registration below goes with the test: a later one finds no class it did not register.
trap '"$wine" "$windows/bin/trassant-host.exe" /UnregServer </dev/null >/dev/null 2>&1
      rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
# A Unix path as Windows programs under Wine name it (drive Z: is /).
winpath() {
    printf 'Z:%s' "$1" | tr / '\\'
}

# A host ends a moment after its last client: the next run would find it
# still running, with the last run's options, and use it.
hosts_gone() {
    tries=0
    while pgrep -f "^$windows/bin/trassant-host.exe" >/dev/null; do
        tries=$((tries + 1))
        [ "$tries" -le 300 ] || fail "a trassant-host.exe outlived its clients"
        sleep 0.1
    done
}

hosts_gone
timeout 60 "$wine" "$windows/bin/trassant-host.exe" /RegServer </dev/null ||
    fail "trassant-host.exe /RegServer"
timeout 120 "$wine" "$windows/bin/e2e_make_store.exe" "$(winpath "$work/fleet.sqlite")" </dev/null ||
    fail "the store was not made"
options="--all --period yesterday --trips --format plt"

mkdir "$work/linux" "$work/windows"
hosts_gone
timeout 180 dbus-run-session --config-file="$linux/dbus/session.conf" -- sh -c "
    dbus-update-activation-environment TRASSANT_HOST_ARGS='--db $work/fleet.sqlite --journal $work/linux.journal' &&
    '$linux/bin/trassant-export' --export $options --out '$work/linux'" \
    >"$work/linux.out" 2>&1 </dev/null || { cat "$work/linux.out"; fail "the Linux run"; }
TRASSANT_HOST_ARGS="--db $(winpath "$work/fleet.sqlite") --journal $(winpath "$work/windows.journal")" \
    timeout 180 "$wine" "$windows/bin/trassant-export.exe" --export $options --out "$(winpath "$work/windows")" \
    >"$work/windows.out" 2>&1 </dev/null || { cat "$work/windows.out"; fail "the Windows run"; }
hosts_gone

(cd "$work/linux" && find . -type f | sort) >"$work/linux.names"
(cd "$work/windows" && find . -type f | sort) >"$work/windows.names"
[ -s "$work/linux.names" ] || fail "the Linux run wrote no file"
cmp -s "$work/linux.names" "$work/windows.names" || {
    diff "$work/linux.names" "$work/windows.names"
    fail "the runs wrote files of other names"
}
count=0
while read -r name; do
    for side in linux windows; do
        gpsbabel -t -i ozi,codec=UTF-8 -f "$work/$side/$name" -o unicsv -F "$work/$side.csv" ||
            fail "gpsbabel cannot read $side/$name"
    done
    cmp -s "$work/linux.csv" "$work/windows.csv" || fail "other points in $name"
    cmp -s "$work/linux/$name" "$work/windows/$name" || fail "other bytes in $name"
    count=$((count + 1))
done <"$work/linux.names"

# The calls, with the file names made alike and the polls left out.
calls() {
    grep -v -e '^get_ComputingBusy(' -e '^get_ComputingPercents(' "$1" |
        sed -e "s|$2|OUT/|g"
}
calls "$work/linux.journal" "$work/linux/" >"$work/linux.calls"
calls "$work/windows.journal" 'Z:\\\\.*\\\\windows\\\\' | sed -e 's|\\\\|/|g' >"$work/windows.calls"
cmp -s "$work/linux.calls" "$work/windows.calls" || {
    diff "$work/linux.calls" "$work/windows.calls" | head -20
    fail "the hosts' journals differ"
}

# A host that dies half-way through a run: the command says so with exit
# code 1, and an older file of the name the run writes last stays.
last=plt/$(tr -d '\r' <"$work/windows.out" | grep '\.plt$' | tail -n 1 | sed 's|.*\\||')
mkdir -p "$work/killed/plt"
echo "older" >"$work/killed/$last"
half=$(($(wc -l <"$work/windows.journal") / 2))
TRASSANT_HOST_ARGS="--db $(winpath "$work/fleet.sqlite") --exit-after $half" \
    timeout 180 "$wine" "$windows/bin/trassant-export.exe" --export $options --out "$(winpath "$work/killed")" \
    >"$work/killed.out" 2>&1 </dev/null
code=$?
[ "$code" = 1 ] || { cat "$work/killed.out"; fail "a host that died gave exit code $code"; }
[ "$(cat "$work/killed/$last")" = "older" ] || fail "the older file $last was not kept"
hosts_gone

echo "$count files alike, the journals alike, a dead host reported"
