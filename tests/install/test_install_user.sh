#!/bin/sh
# The per-user install as a dispatcher meets it, in a HOME of the test's own:
# scripts/install-user.sh puts the files where the desktop and the session bus
# look, and the command on the PATH; the menu entry is valid and starts the
# installed module, which lists the demo fleet through the installed host that
# the bus starts; the command examples of docs/usage.md run as written, and so does the
# nightly export's service, which catches up missed days and writes its run
# log; the entry's actions open the export folders, the nightly tracks and the
# log; installing again leaves one install (and its nightly export), and makes
# an older install's nightly export of yesterday catch up; uninstall takes
# everything away but the exported tracks, --purge those too, and stops and
# disables the nightly timer. An unprivileged user installs from a build of
# root's, which is byte for byte the same afterwards.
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
command_link="$HOME/.local/bin/trassant-export"
units="$XDG_CONFIG_HOME/systemd/user"
nightly_service="$units/trassant-export-nightly.service"
nightly_timer="$units/trassant-export-nightly.timer"
# The user's systemd instance as the install finds it: not there (the first
# folder), or there and recording what it is asked (the second). Both stand
# first on PATH in turn, so no real user instance is ever touched.
systemd_off="$tmp/systemd-off"
systemd_on="$tmp/systemd-on"
systemctl_log="$tmp/systemctl.log"
mkdir -p "$systemd_off" "$systemd_on"
printf '#!/bin/sh\necho "Failed to connect to bus" >&2\nexit 1\n' >"$systemd_off/systemctl"
# enable and disable make and take away the timer's link, as systemd does.
cat >"$systemd_on/systemctl" <<EOF
#!/bin/sh
printf '%s\\n' "\$*" >>"$systemctl_log"
wants="$units/timers.target.wants"
case "\$*" in
"--user enable --now trassant-export-nightly.timer")
    mkdir -p "\$wants" && ln -sf "$units/trassant-export-nightly.timer" "\$wants/" ;;
"--user disable --now trassant-export-nightly.timer")
    rm -f "\$wants/trassant-export-nightly.timer" && rmdir "\$wants" 2>/dev/null ;;
esac
exit 0
EOF
chmod +x "$systemd_off/systemctl" "$systemd_on/systemctl"
PATH="$systemd_off:$PATH"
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

# The words a systemd unit's ExecStart runs, one a line, by systemd's rules:
# split at blanks outside double quotes, where \\ and \" stand for the
# character; then %% is one % and $$ one $.
unit_exec_words() { # unit file
    sed -n 's/^ExecStart=//p' "$1" | awk '
        function plain(w) { gsub(/%%/, "%", w); gsub(/[$][$]/, "$", w); return w }
        {
            word = ""; inword = 0; quoted = 0
            for (i = 1; i <= length($0); i++) {
                c = substr($0, i, 1)
                if (quoted) {
                    if (c == "\\") { i++; word = word substr($0, i, 1) }
                    else if (c == "\"") quoted = 0
                    else word = word c
                } else if (c == " " || c == "\t") {
                    if (inword) print plain(word)
                    word = ""; inword = 0
                } else if (c == "\"") { quoted = 1; inword = 1 }
                else { word = word c; inword = 1 }
            }
            if (inword) print plain(word)
        }'
}
# The command those words come to: a shell that only starts its first
# argument (for a path systemd refuses to start itself) is looked through.
unit_command() { # unit file
    unit_exec_words "$1" | awk '
        NR == 1 && $0 == "/bin/sh" { sh = 1; next }
        sh && NR == 2 && $0 == "-c" { next }
        sh && NR == 3 && $0 == "exec \"$0\" \"$@\"" { next }
        { print }'
}
# systemd's own reading of the units, where it is installed.
verify_units() { # what
    if command -v systemd-analyze >/dev/null 2>&1; then
        if systemd-analyze verify "$nightly_service" "$nightly_timer" >"$tmp/verify.log" 2>&1; then
            ok "systemd-analyze accepts the nightly units ($1)"
        else
            fail "systemd-analyze accepts the nightly units ($1)"
            cat "$tmp/verify.log"
        fi
    else
        echo "skip: systemd-analyze is not installed; the units are read by the test alone"
    fi
}

# ---------------------------------------------------------------- install
# With the nightly export at its defaults; the user's systemd is not there.
before="$tmp/list-before"
home_list >"$before"
if "$install_user" --nightly >"$tmp/install.log" 2>&1; then
    ok "install-user.sh --nightly installs"
else
    fail "install-user.sh --nightly installs"
    cat "$tmp/install.log"
fi
check "the install says where the program is" grep -qF "$programs/trassant-export" "$tmp/install.log"

# The command on the PATH: Debian's login puts ~/.local/bin there.
check "~/.local/bin/trassant-export links to the installed program" \
    test "$(readlink "$command_link")" = "$programs/trassant-export"
check "the install says how to put ~/.local/bin on the PATH of this session" \
    grep -qF 'export PATH="$HOME/.local/bin:$PATH"' "$tmp/install.log"

# The nightly export: the pair of units, the installed program with the
# document's defaults, listed in the manifest; how to switch it on is said.
check "the nightly service and timer are in ~/.config/systemd/user" \
    test -f "$nightly_service" -a -f "$nightly_timer"
printf '%s\n' "$programs/trassant-export" --export --all --period missed-days --format kml \
    --trips --out "$HOME/Треки" >"$tmp/nightly-expected"
unit_command "$nightly_service" >"$tmp/nightly-found"
if cmp -s "$tmp/nightly-expected" "$tmp/nightly-found"; then
    ok "the nightly service runs the installed program with the default export"
else
    fail "the nightly service runs the installed program with the default export"
    diff "$tmp/nightly-expected" "$tmp/nightly-found"
fi
check "the timer runs it at 01:00, catching up a missed night" \
    test "$(entry_value "$nightly_timer" Timer OnCalendar)" = "*-*-* 01:00:00" -a \
    "$(entry_value "$nightly_timer" Timer Persistent)" = true
verify_units "defaults"
manifest="$XDG_DATA_HOME/trassant-export/install-manifest"
for f in "$nightly_service" "$nightly_timer" "$command_link"; do
    check "the manifest lists $f" grep -qxF "file $f" "$manifest"
done
check "without the user's systemd the install says how to switch the timer on" \
    grep -qF "systemctl --user enable --now trassant-export-nightly.timer" "$tmp/install.log"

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
Desktop Entry|Actions|open-plt;open-kml;open-nightly;open-nightly-log;
Desktop Action open-plt|Name|Открыть папку PLT
Desktop Action open-kml|Name|Открыть папку KML
Desktop Action open-nightly|Name|Ночные треки
Desktop Action open-nightly-log|Name|Журнал ночной выгрузки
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
# As an install made before the nightly export caught up missed days left it:
# its options in the older file, exporting yesterday only.
options_dir="$XDG_DATA_HOME/trassant-export"
sed 's/^missed-days$/yesterday/' "$options_dir/nightly-export-options" >"$options_dir/nightly-options"
rm "$options_dir/nightly-export-options"
sed -i "s|^file $options_dir/nightly-export-options\$|file $options_dir/nightly-options|" "$manifest"
check "(the older install's options are in place)" grep -qx yesterday "$options_dir/nightly-options"
"$install_user" >"$tmp/install-again.log" 2>&1 || fail "install-user.sh installs again"
home_list >"$tmp/list-installed-again"
if cmp -s "$tmp/list-installed" "$tmp/list-installed-again"; then
    ok "installing again leaves the same files"
else
    fail "installing again leaves the same files"
    diff "$tmp/list-installed" "$tmp/list-installed-again"
fi
unit_command "$nightly_service" >"$tmp/nightly-again"
check "installing again keeps the nightly export's command, an older one's yesterday catching up now" \
    cmp -s "$tmp/nightly-expected" "$tmp/nightly-again"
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
check "the command's link follows to the other program folder" \
    test "$(readlink "$command_link")" = "$other/bin/trassant-export"
check "the nightly export runs the program of the other program folder" \
    test "$(unit_command "$nightly_service" | head -n 1)" = "$other/bin/trassant-export"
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

# The command examples of docs/usage.md, as written, from HOME with ~/.local/bin on the
# PATH as a login gives it.
awk '/^## / { section = ($0 == "## Export from the command line") }
     section && /^```/ { block = !block; next }
     section && block && /^trassant-export / { print }' "$src/docs/usage.md" >"$tmp/examples"
check "docs/usage.md shows command examples" test -s "$tmp/examples"
while IFS= read -r example; do
    if (cd "$HOME" && PATH="$HOME/.local/bin:$PATH" sh -c "$example") >"$tmp/example.log" 2>&1
    then
        ok "example runs: $example"
    else
        fail "example runs: $example"
        tail -n 5 "$tmp/example.log"
    fi
done <"$tmp/examples"

# The nightly service's command, run as systemd would run it: the whole fleet's
# tracks of yesterday as KML, one file per trip, in ~/Треки.
set --
while IFS= read -r word; do set -- "$@" "$word"; done <<EOF
$(unit_exec_words "$nightly_service")
EOF
if (cd / && "$@") >"$tmp/nightly.log" 2>&1; then
    ok "the nightly service's command exports"
else
    fail "the nightly service's command exports"
    tail -n 5 "$tmp/nightly.log"
fi
check "the nightly export wrote KML files into ~/Треки/kml" \
    test -n "$(find "$HOME/Треки/kml" -name '*.kml' 2>/dev/null | head -n 1)"
nightly_log="$XDG_STATE_HOME/trassant-export/nightly-log.txt"
check "... and recorded the run in its log" test -s "$nightly_log"
# Tracks outside the program folder are the user's: not the install's to keep or take.
rm -rf "$HOME/Треки"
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
# The nightly export's: its tracks' folder (made when missing) and its log,
# the one the command writes.
: >"$tmp/xdg-open.log"
eval "set -- $(exec_words_script "$(entry_value "$entry" "Desktop Action open-nightly" Exec)")"
PATH="$tmp/fake-bin:$PATH" "$@" || fail "open-nightly's command succeeds"
check "open-nightly opens ~/Треки/kml" test "$(cat "$tmp/xdg-open.log")" = "$HOME/Треки/kml"
check "... making it" test -d "$HOME/Треки/kml"
rm -rf "$HOME/Треки"
: >"$tmp/xdg-open.log"
eval "set -- $(exec_words_script "$(entry_value "$entry" "Desktop Action open-nightly-log" Exec)")"
PATH="$tmp/fake-bin:$PATH" "$@" || fail "open-nightly-log's command succeeds"
check "open-nightly-log opens the log the nightly run wrote" \
    test "$(cat "$tmp/xdg-open.log")" = "$nightly_log" -a -s "$nightly_log"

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
$XDG_STATE_HOME/trassant-export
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
check "uninstall removes the nightly units and the command's link" \
    test ! -e "$nightly_service" -a ! -e "$nightly_timer" -a ! -L "$command_link"
"$install_user" --uninstall --purge >"$tmp/purge.log" 2>&1 || fail "install-user.sh --uninstall --purge"
home_list >"$tmp/list-purged"
if cmp -s "$before" "$tmp/list-purged"; then
    ok "uninstall --purge leaves HOME as it was before the install"
else
    fail "uninstall --purge leaves HOME as it was before the install"
    diff "$before" "$tmp/list-purged"
fi

# ---------------------------------------------------------------- the nightly export, systemd there
# Options whose every character systemd would otherwise read as its own: the
# service must hand them to the command unchanged.
path_without_systemd="$PATH"
PATH="$systemd_on:$PATH"
: >"$systemctl_log"
odd_out="$HOME/ночные \"треки\" 100% \$HOME \\x"
if "$install_user" --nightly --device 2001 --period Yesterday --format PLT --out "$odd_out" \
    >"$tmp/install-nightly.log" 2>&1; then
    ok "install-user.sh --nightly with export options installs"
else
    fail "install-user.sh --nightly with export options installs"
    cat "$tmp/install-nightly.log"
fi
printf '%s\n' "$programs/trassant-export" --export --device 2001 --period Yesterday --format PLT \
    --out "$odd_out" >"$tmp/nightly-expected"
unit_command "$nightly_service" >"$tmp/nightly-found"
if cmp -s "$tmp/nightly-expected" "$tmp/nightly-found"; then
    ok "the nightly service runs the installed program with the options given"
else
    fail "the nightly service runs the installed program with the options given"
    diff "$tmp/nightly-expected" "$tmp/nightly-found"
fi
verify_units "options with quotes, %, \$ and a backslash"
# The menu's nightly tracks follow the options (a desktop entry writes % as %%).
: >"$tmp/xdg-open.log"
eval "set -- $(exec_words_script "$(entry_value "$entry" "Desktop Action open-nightly" Exec)" | sed 's/%%/%/g')"
PATH="$tmp/fake-bin:$PATH" "$@" || fail "open-nightly's command succeeds"
check "open-nightly opens the plt folder of the --out given" test "$(cat "$tmp/xdg-open.log")" = "$odd_out/plt"
rm -rf "$odd_out"
check "the install reloads the user's systemd" grep -qxF -e "--user daemon-reload" "$systemctl_log"
check "the install switches the timer on" \
    grep -qxF -e "--user enable --now trassant-export-nightly.timer" "$systemctl_log"
check "and says so" grep -qF "таймер включён" "$tmp/install-nightly.log"
: >"$systemctl_log"
"$install_user" --no-nightly >"$tmp/no-nightly.log" 2>&1 || fail "install-user.sh --no-nightly"
for unit in timer service; do
    check "--no-nightly stops and disables the $unit" \
        grep -qxF -e "--user disable --now trassant-export-nightly.$unit" "$systemctl_log"
done
check "--no-nightly removes the units and the timer's link" test ! -e "$nightly_service" -a \
    ! -e "$nightly_timer" -a ! -L "$units/timers.target.wants/trassant-export-nightly.timer"
check "--no-nightly keeps the install" test -x "$programs/trassant-export"
"$install_user" --nightly >"$tmp/install-nightly.log" 2>&1 || fail "install-user.sh --nightly again"
check "the timer is switched on again" test -L "$units/timers.target.wants/trassant-export-nightly.timer"
"$install_user" --nightly --all --period yesterday --out "$HOME/Треки" >"$tmp/install-nightly.log" 2>&1 ||
    fail "install-user.sh --nightly --period yesterday"
"$install_user" >"$tmp/install-nightly-again.log" 2>&1 || fail "install-user.sh again"
unit_command "$nightly_service" | tr '\n' ' ' >"$tmp/nightly-chosen"
check "yesterday chosen with this install stays yesterday when installing again" \
    grep -qF -e "--period yesterday " "$tmp/nightly-chosen"
: >"$systemctl_log"
"$install_user" --uninstall --purge >"$tmp/purge.log" 2>&1 || fail "install-user.sh --uninstall --purge"
for unit in timer service; do
    check "uninstall stops and disables the $unit" \
        grep -qxF -e "--user disable --now trassant-export-nightly.$unit" "$systemctl_log"
done
home_list >"$tmp/list-purged"
if cmp -s "$before" "$tmp/list-purged"; then
    ok "uninstall --purge after a nightly export leaves HOME as it was"
else
    fail "uninstall --purge after a nightly export leaves HOME as it was"
    diff "$before" "$tmp/list-purged"
fi
PATH="$path_without_systemd"

# ---------------------------------------------------------------- a build the user cannot write
# An administrator's build, installed by an unprivileged user with a HOME of
# its own: nothing is rebuilt and nothing is written into the build folder.
# (ctest's own log folder, Testing/, is written by ctest meanwhile.)
build_state() {
    (cd "$build" && find . -path ./Testing -prune -o -printf '%y %m %s %T@ %p %l\n' | LC_ALL=C sort &&
        find . -path ./Testing -prune -o -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)
}
nobody_home="$tmp/nobody home"
if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null 2>&1 || ! id nobody >/dev/null 2>&1; then
    echo "skip: installing as another user needs root, setpriv and the user nobody"
else
    chmod 755 "$tmp"
    mkdir -p "$nobody_home"
    chown nobody "$nobody_home"
    as_nobody() {
        (cd "$nobody_home" && setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups \
            env -i HOME="$nobody_home" PATH="$systemd_off:$PATH" LANG=C.UTF-8 \
            TRASSANT_BUILD="$build" "$@")
    }
    if ! as_nobody test -r "$build/cmake_install.cmake" -a ! -w "$build"; then
        echo "skip: nobody cannot read this build, or can write it"
    else
        build_state >"$tmp/build-before"
        if as_nobody sh "$install_user" >"$tmp/install-nobody.log" 2>&1; then
            ok "nobody installs from root's build"
        else
            fail "nobody installs from root's build"
            cat "$tmp/install-nobody.log"
        fi
        check "and is told it is installed as it was built" \
            grep -qF "без пересборки" "$tmp/install-nobody.log"
        check "nobody's command runs from its ~/.local/bin" \
            as_nobody "$nobody_home/.local/bin/trassant-export" --export --help
        as_nobody sh "$install_user" --uninstall --purge >"$tmp/uninstall-nobody.log" 2>&1 ||
            fail "nobody uninstalls"
        check "nobody's HOME is empty again" test -z "$(ls -A "$nobody_home")"
        build_state >"$tmp/build-after"
        if cmp -s "$tmp/build-before" "$tmp/build-after"; then
            ok "the build folder is byte for byte as before"
        else
            fail "the build folder is byte for byte as before"
            diff "$tmp/build-before" "$tmp/build-after" | head -n 20
        fi
    fi
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    for log in install under-x bus; do
        [ -s "$tmp/$log.log" ] && { echo "--- $log.log"; tail -n 20 "$tmp/$log.log"; }
    done
    exit 1
fi
echo "all checks passed"
