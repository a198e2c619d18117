#!/bin/sh
# The per-user install as a dispatcher meets it, in a HOME of the test's own:
# scripts/install-user.sh puts the files where the desktop and the session bus
# look; the menu entry is valid and starts the installed module, which lists
# the demo fleet through the installed host that the bus starts; the entry's
# actions open the export folders; installing again leaves one install;
# uninstall takes everything away but the exported tracks, --purge those too.
#
#   test_install_user.sh SOURCE_DIR BUILD_DIR BUS_NAME
#
# Every check runs and reports; the test fails when any failed, and is skipped
# (exit 77) only when a tool it needs is not installed.
set -u
src="$1"
build="$2"
bus_name="$3"

missing=
for tool in cmake desktop-file-validate xvfb-run xauth Xvfb dbus-daemon dbus-send xdotool file; do
    command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
if [ -n "$missing" ]; then
    echo "SKIP: not installed:$missing (scripts/install-deps.sh installs them)"
    exit 77
fi

failures=0
ok() { echo "ok:   $1"; }
fail() {
    echo "FAIL: $1"
    failures=$((failures + 1))
}
# check DESCRIPTION COMMAND...: runs the command, reports, goes on either way.
check() {
    what="$1"
    shift
    if "$@"; then ok "$what"; else fail "$what"; fi
}

tmp="$(mktemp -d)"
bus_pid=
cleanup() {
    if [ -n "$bus_pid" ]; then kill "$bus_pid" 2>/dev/null; fi
    rm -rf "$tmp"
}
trap cleanup EXIT

# A blank and a quote in HOME: every path the install writes into the menu
# entry and the service file must survive their quoting rules.
export HOME="$tmp/home of o'dispatcher"
mkdir -p "$HOME"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_CACHE_HOME="$HOME/.cache"
export XDG_STATE_HOME="$HOME/.local/state"
unset XDG_DATA_DIRS XDG_RUNTIME_DIR DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY \
    QT_QPA_PLATFORM DESTDIR TRASSANT_HOST_ARGS
export TRASSANT_BUILD="$build"
install_user="$src/scripts/install-user.sh"
prefix="$HOME/.local/opt/trassant-export"
programs="$prefix/bin"
entry="$XDG_DATA_HOME/applications/trassant-export.desktop"
service="$XDG_DATA_HOME/dbus-1/services/$bus_name.service"

home_list() { (cd "$HOME" && find . | LC_ALL=C sort); }

# The value of KEY in GROUP of a desktop entry (or a service file).
entry_value() { # file group key
    awk -v group="[$2]" -v key="$3" '
        /^\[/ { in_group = ($0 == group); next }
        in_group && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }
    ' "$1"
}

# An Exec (of a desktop entry or a D-Bus service file) as the words that the
# launcher or the bus runs. The reader undoes the
# string escapes first (\\ \s \n \t \r), then splits at blanks outside double
# quotes, where \" \` \$ \\ stand for the character: the rules of the shell's
# own double quotes, so the shell splits a valid Exec the same way.
exec_words_script() { # exec-value
    printf '%s' "$1" | sed -e 's/\\\\/\x01/g' -e 's/\\s/ /g' -e 's/\\t/\t/g' -e 's/\\r/\r/g' \
        -e 's/\\n/\n/g' -e 's/\x01/\\/g'
}

# ---------------------------------------------------------------- install
before="$tmp/list-before"
home_list >"$before"
if "$install_user" >"$tmp/install.log" 2>&1; then
    ok "install-user.sh installs"
else
    fail "install-user.sh installs"
    cat "$tmp/install.log"
fi

# The program folder holds the programs and their data, and nothing of the
# tests or benchmarks.
expected="$tmp/program-files"
{
    echo "./bin/trassant-export"
    echo "./bin/trassant-host"
    echo "./share/applications/trassant-export.desktop"
    echo "./share/dbus-1/services/$bus_name.service"
    for size in 16 24 32 48; do echo "./share/icons/hicolor/${size}x$size/apps/trassant-export.png"; done
} | LC_ALL=C sort >"$expected"
(cd "$prefix" 2>/dev/null && find . -type f | LC_ALL=C sort) >"$tmp/program-files-found"
if cmp -s "$expected" "$tmp/program-files-found"; then
    ok "the program folder holds the two programs and their data only"
else
    fail "the program folder holds the two programs and their data only"
    diff "$expected" "$tmp/program-files-found"
fi
for program in trassant-export trassant-host; do
    check "$program is an installed program" test -x "$programs/$program"
done

# The session bus's per-user service folder starts the installed host.
check "the host's service file is in \$XDG_DATA_HOME/dbus-1/services" test -f "$service"
if [ -f "$service" ]; then
    check "the service file names the host's bus name" \
        test "$(entry_value "$service" "D-BUS Service" Name)" = "$bus_name"
    # The bus reads Exec by the desktop entry's rules.
    eval "set -- $(exec_words_script "$(entry_value "$service" "D-BUS Service" Exec)")"
    check "the service file starts the installed host ($*)" \
        test "$#" = 1 -a "${1:-}" = "$programs/trassant-host"
fi

# The menu entry, valid as desktop-file-validate sees it.
check "the menu entry is in \$XDG_DATA_HOME/applications" test -f "$entry"
if desktop-file-validate "$entry" >"$tmp/validate.log" 2>&1; then
    ok "desktop-file-validate accepts the entry"
else
    fail "desktop-file-validate accepts the entry"
fi
cat "$tmp/validate.log"
while IFS='|' read -r group key value; do
    check "[$group] $key=$value" test "$(entry_value "$entry" "$group" "$key")" = "$value"
done <<EOF
Desktop Entry|Name|Трассант
Desktop Entry|Icon|trassant-export
Desktop Entry|Terminal|false
Desktop Entry|Actions|open-plt;open-kml;
Desktop Action open-plt|Name|Открыть папку PLT
Desktop Action open-kml|Name|Открыть папку KML
EOF
check "the entry has a generic name and a comment" \
    test -n "$(entry_value "$entry" "Desktop Entry" GenericName)" -a \
    -n "$(entry_value "$entry" "Desktop Entry" Comment)"
eval "set -- $(exec_words_script "$(entry_value "$entry" "Desktop Entry" Exec)")"
check "the entry starts the installed module ($*)" \
    test "$#" = 1 -a "${1:-}" = "$programs/trassant-export"

# The icon in the user's hicolor theme, each size its own 32-bit picture.
for size in 16 24 32 48; do
    icon="$XDG_DATA_HOME/icons/hicolor/${size}x$size/apps/trassant-export.png"
    check "a ${size}x$size 32-bit icon in the hicolor theme" \
        sh -c 'file -b "$1" | grep -q "^PNG image data, $2 x $2, 8-bit/color RGBA"' - "$icon" "$size"
done

# ---------------------------------------------------------------- install again
home_list >"$tmp/list-installed"
"$install_user" >"$tmp/install-again.log" 2>&1 || fail "install-user.sh installs again"
home_list >"$tmp/list-installed-again"
if cmp -s "$tmp/list-installed" "$tmp/list-installed-again"; then
    ok "installing again leaves the same files"
else
    fail "installing again leaves the same files"
    diff "$tmp/list-installed" "$tmp/list-installed-again"
fi
# Into another program folder: the first one goes, the bus and the menu follow.
other="$HOME/Программы/trassant export"
"$install_user" --prefix "$other" >"$tmp/install-other.log" 2>&1 ||
    fail "install-user.sh --prefix installs"
check "an install into another program folder removes the first one" test ! -e "$prefix"
eval "set -- $(exec_words_script "$(entry_value "$service" "D-BUS Service" Exec)")"
check "the bus starts the host of the other program folder" test "${1:-}" = "$other/bin/trassant-host"
eval "set -- $(exec_words_script "$(entry_value "$entry" "Desktop Entry" Exec)")"
check "the menu starts the module of the other program folder" \
    test "${1:-}" = "$other/bin/trassant-export"
"$install_user" >"$tmp/install-back.log" 2>&1 || fail "install-user.sh installs into the default folder again"
check "an install back into the default folder removes the other one" test ! -e "$other"
home_list >"$tmp/list-back"
check "and leaves the files of the first install" cmp -s "$tmp/list-installed" "$tmp/list-back"

# ---------------------------------------------------------------- the menu entry's module
# A private session bus with the default session configuration: its service
# folders include $XDG_DATA_HOME/dbus-1/services. The host it starts inherits
# its environment, so the host's journal is asked for here.
journal="$tmp/host-journal.txt"
# The session's own files (font caches, the runtime folder a desktop session
# has) go outside HOME: the comparison after uninstall sees only what the
# install and the programs' data left.
session="$tmp/session"
mkdir -p "$session/runtime"
chmod 700 "$session/runtime"
export XDG_RUNTIME_DIR="$session/runtime"
XDG_CACHE_HOME="$session/cache" XDG_CONFIG_HOME="$session/config" \
    TRASSANT_HOST_ARGS="--journal $journal" \
    dbus-daemon --session --nofork --print-address=1 >"$tmp/bus-address" 2>"$tmp/bus.log" &
bus_pid=$!
for _ in $(seq 100); do
    [ -s "$tmp/bus-address" ] && break
    sleep 0.1
done
DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$tmp/bus-address")"
export DBUS_SESSION_BUS_ADDRESS
check "a private session bus runs" test -n "$DBUS_SESSION_BUS_ADDRESS"

# Under a virtual X server: the module started with the entry's Exec, its
# window, the list's reads in the host's journal, then the window closed.
exec_text="$(exec_words_script "$(entry_value "$entry" "Desktop Entry" Exec)")"
cat >"$tmp/under-x.sh" <<'EOF'
#!/bin/sh
# Runs under xvfb-run: $1 the entry's Exec as shell words, $2 the host's
# journal, $3 a file for what was seen.
journal="$2"
result="$3"
eval "set -- $1"
XDG_CACHE_HOME="$SESSION_DIR/cache" XDG_CONFIG_HOME="$SESSION_DIR/config" "$@" &
module=$!
if timeout 60 xdotool search --sync --onlyvisible --name '^Трассант' >/dev/null 2>&1; then
    echo window >>"$result"
fi
# The list is filled when the window is first shown: wait for the last
# vehicle's reads (or give up after a minute).
for _ in $(seq 600); do
    models="$(grep -c '^get_CarModel() -> 0x00000000' "$journal" 2>/dev/null)"
    [ "${models:-0}" -ge 12 ] && break
    kill -0 "$module" 2>/dev/null || break
    sleep 0.1
done
if kill -TERM "$module" 2>/dev/null; then echo running >>"$result"; fi
wait "$module"
EOF
: >"$tmp/under-x.result"
SESSION_DIR="$session" xvfb-run -a -s "-screen 0 1280x1024x24" \
    sh "$tmp/under-x.sh" "$exec_text" "$journal" "$tmp/under-x.result" >"$tmp/under-x.log" 2>&1
check "the entry's Exec shows the module's window under Xvfb" grep -qx window "$tmp/under-x.result"
check "the module ran until it was closed" grep -qx running "$tmp/under-x.result"

# The module listed the demo fleet through the bus-started host: its four
# groups and each of its twelve vehicles' models read.
check "the module read the demo fleet's four groups from the host" \
    grep -qx 'get_GroupsNum() -> 0x00000000 = 4' "$journal"
models="$(grep -c '^get_CarModel() -> 0x00000000' "$journal" 2>/dev/null)"
check "the module read the models of the demo fleet's twelve vehicles (read: ${models:-0})" \
    test "${models:-0}" -ge 12

# The bus starts the installed host by its service file (or has: the module's
# calls started it), and that host serves the demo fleet.
reply="$(timeout 60 dbus-send --session --print-reply --dest="$bus_name" /org/trassant/Automation \
    org.trassant.Automation1.get_GroupsNum 2>&1)"
if [ "$(printf '%s\n' "$reply" | awk '/int32/ { printf "%s ", $2 }')" = "0 4 " ]; then
    ok "the bus-started host answers S_OK and four groups"
else
    fail "the bus-started host answers S_OK and four groups"
    printf '%s\n' "$reply"
fi
host_pid="$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID "string:$bus_name" 2>/dev/null |
    awk '/uint32/ { print $2 }')"
check "the host on the bus is the installed one" \
    test -n "$host_pid" -a "$(readlink "/proc/${host_pid:-0}/exe")" = "$programs/trassant-host"
kill "$bus_pid"
wait "$bus_pid" 2>/dev/null
bus_pid=
# The host quits with its bus; it must be gone before its files are compared.
if [ -n "$host_pid" ]; then
    for _ in $(seq 100); do
        kill -0 "$host_pid" 2>/dev/null || break
        sleep 0.1
    done
    check "the host quits with its bus" sh -c '! kill -0 "$1" 2>/dev/null' - "$host_pid"
fi
unset DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR

# ---------------------------------------------------------------- the entry's actions
# A fake xdg-open records what it was asked to open.
mkdir -p "$tmp/fake-bin"
cat >"$tmp/fake-bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$1" >>"$tmp/xdg-open.log"
EOF
chmod +x "$tmp/fake-bin/xdg-open"
while read -r action kind; do
    # The action makes the folder when the module has not written there yet.
    rm -rf "${programs:?}/$kind"
    : >"$tmp/xdg-open.log"
    eval "set -- $(exec_words_script "$(entry_value "$entry" "Desktop Action $action" Exec)")"
    PATH="$tmp/fake-bin:$PATH" "$@" || fail "$action's command succeeds"
    check "$action opens $programs/$kind" test "$(cat "$tmp/xdg-open.log")" = "$programs/$kind"
    check "$action makes the $kind folder" test -d "$programs/$kind"
done <<EOF
open-plt plt
open-kml kml
EOF

# ---------------------------------------------------------------- uninstall
track="$programs/plt/1001_01.01.2024-02.01.2024_1.plt"
echo "exported" >"$track"
"$install_user" --uninstall >"$tmp/uninstall.log" 2>&1 || fail "install-user.sh --uninstall"
check "uninstall keeps the exported track" test -f "$track"
# Left: what was there before, the export folders with the track, the folders
# that hold them, the host's fleet store, and the install's note of the kept
# folders.
home_list | LC_ALL=C comm -13 "$before" - >"$tmp/left"
kept_roots="$programs/plt
$programs/kml
$XDG_DATA_HOME/trassant-host
$XDG_DATA_HOME/trassant-export/install-manifest"
kept() { # path: one of the kept roots, inside one, or a folder holding one
    printf '%s\n' "$kept_roots" | while IFS= read -r root; do
        case "$1" in "$root" | "$root/"*) echo yes ;; esac
        case "$root" in "$1/"*) echo yes ;; esac
    done | grep -q yes
}
left_over="$(while IFS= read -r path; do
    kept "$HOME/${path#./}" || echo "$path"
done <"$tmp/left")"
if [ -z "$left_over" ]; then
    ok "uninstall leaves nothing of the install but the exported tracks"
else
    fail "uninstall leaves nothing of the install but the exported tracks"
    printf '%s\n' "$left_over"
fi
"$install_user" --uninstall --purge >"$tmp/purge.log" 2>&1 || fail "install-user.sh --uninstall --purge"
home_list >"$tmp/list-purged"
if cmp -s "$before" "$tmp/list-purged"; then
    ok "uninstall --purge leaves HOME as it was before the install"
else
    fail "uninstall --purge leaves HOME as it was before the install"
    diff "$before" "$tmp/list-purged"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    for log in install under-x bus; do
        [ -s "$tmp/$log.log" ] && { echo "--- $log.log"; tail -n 20 "$tmp/$log.log"; }
    done
    exit 1
fi
echo "all checks passed"
