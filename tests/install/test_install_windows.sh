#!/bin/sh
# The Windows installer and the portable archive as a dispatcher and an
# administrator use them, under Wine, in a fresh prefix of the test's own whose
# user ("Иван Петров") has a profile path with Cyrillic letters and a space:
# a silent install puts the programs, the Start-menu shortcuts (read back with
# the shell's IShellLink), the "Apps & features" entry, the host's registration
# and the nightly task where they belong; the installed module exports through
# the installed host that COM starts, into the program folder's kml; the task
# catches up missed days, and its command line, run as written, exports into
# the user's Треки and writes the run log the Start menu's entry opens; an
# install over it keeps the nightly options and the tracks, and one over an
# install whose nightly exported yesterday only makes it catch up; a running module is not
# replaced; the silent uninstall leaves the tracks and nothing else, /PURGE
# takes those too (and nothing of the user's); a folder the user cannot write
# is refused with nothing written; the archive's programs run from an
# extracted folder. Wine fires no task at its time: that is Windows's part.
#
#   test_install_windows.sh SOURCE_DIR BUILD_DIR PACKAGE_NAME
#
# Every check runs and reports; the test fails when any failed, and is skipped
# (exit 77) only when a tool it needs is not there. Run as root, Wine runs as
# the user nobody, so that a folder of root's is one the installing user
# cannot write, as Program Files is for a standard user on Windows.
set -u
src=$1
build=$2
package=$3
setup="$build/$package-setup.exe"
archive="$build/$package.zip"
probe="$build/bin/install_probe.exe"
wine_sh="$src/cmake/wine.sh"
wineserver=${TRASSANT_WINESERVER:-/usr/lib/wine/wineserver}

missing=
for tool in unzip iconv "$wineserver"; do
    command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
if [ -n "$missing" ]; then
    echo "SKIP: not installed:$missing (scripts/install-deps.sh installs them)"
    exit 77
fi
for file in "$setup" "$archive" "$probe"; do
    if [ ! -f "$file" ]; then
        echo "FAIL: $file is not built (cmake --build --preset windows --target package install_probe)"
        exit 1
    fi
done

failures=0
ok() { echo "ok:   $1"; }
fail() {
    echo "FAIL: $1"
    failures=$((failures + 1))
}
check() {
    what=$1
    shift
    if "$@"; then ok "$what"; else fail "$what"; fi
}
# check_eq DESCRIPTION ACTUAL EXPECTED: says both when they differ.
check_eq() {
    if [ "$2" = "$3" ]; then
        ok "$1"
    else
        fail "$1"
        printf '      got:      %s\n      expected: %s\n' "$2" "$3"
    fi
}

tmp=$(mktemp -d /tmp/trassant-install-test.XXXXXX)
chmod 755 "$tmp"
prefix="$tmp/prefix"
user_name="Иван Петров"
cleanup() {
    [ -f "$tmp/as-user" ] && sh "$tmp/as-user" "$wineserver" -k >/dev/null 2>&1 </dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT

as_nobody=
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null 2>&1 && id nobody >/dev/null 2>&1; then
    as_nobody=yes
fi
mkdir -p "$tmp/home" "$tmp/work" "$prefix"
# Copies, which the user reads wherever the build is (a home folder of root's).
cp "$setup" "$archive" "$probe" "$wine_sh" "$tmp/work/"
wine_sh="$tmp/work/wine.sh"
if [ -n "$as_nobody" ]; then
    # Wine takes only a prefix of the user's own.
    chown -R nobody "$tmp/home" "$tmp/work" "$prefix"
fi

# as_user COMMAND...: runs as the installing user, in the test's prefix. A
# script of its own that ends in exec, so that a program started in the
# background has its own process id in $!.
if [ -n "$as_nobody" ]; then
    switch="setpriv --reuid=nobody --regid=$(id -g nobody) --clear-groups env -i PATH=/usr/bin:/bin"
else
    switch="env"
fi
cat >"$tmp/as-user" <<EOF
exec $switch HOME="$tmp/home" USER="$user_name" LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 \\
    WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" "\$@"
EOF
as_user() { sh "$tmp/as-user" "$@"; }
wine() { as_user "$wine_sh" "$@" </dev/null; }
# Every process of the prefix gone (the uninstaller runs on from a copy of
# itself; the host COM started leaves after its last client).
wine_settled() {
    timeout 120 sh "$tmp/as-user" "$wineserver" -w ||
        fail "Wine's processes end within 2 minutes (a program left running?)"
}

# Wine's side of the paths.
drive_c="$prefix/drive_c"
profile="$drive_c/users/$user_name"
profile_w="C:\\users\\$user_name"
inst="$profile/AppData/Local/Programs/Трассант"
inst_w="$profile_w\\AppData\\Local\\Programs\\Трассант"
menu="$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Трассант"
menu_w="$profile_w\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Трассант"
tracks="$profile/Треки"
tracks_w="$profile_w\\Треки"
# The nightly export's run log, in the user's local application data.
nightly_log="$profile/AppData/Local/Trassant/trassant-export/nightly-log.txt"
nightly_log_w="$profile_w\\AppData\\Local\\Trassant\\trassant-export\\nightly-log.txt"
work_w="Z:$(printf '%s' "$tmp/work" | tr / '\\')"
uninst_key='HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall\trassant-export'
class_key='HKEY_CURRENT_USER\Software\Classes\CLSID\{'"$(sed -n 's/^TRASSANT_CLSID:STRING=//p' "$build/CMakeCache.txt")"'}'
task_name="Трассант - ночная выгрузка треков ($user_name)"
# Where Wine keeps a registered task. Wine keeps its settings but not its
# triggers and actions (it writes them empty): those are read from the file the
# installer registered, which it keeps in the program folder.
task_file="$drive_c/windows/system32/tasks/$task_name"
task_xml_file="$inst/nightly-task.xml"

echo "Making the prefix $prefix (user $user_name${as_nobody:+, Wine as nobody})"
if ! wine wineboot --init >"$tmp/wineboot.log" 2>&1; then
    cat "$tmp/wineboot.log"
    fail "wineboot"
    exit 1
fi
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
wine_settled
check "the prefix's profile folder is the Cyrillic one" test -d "$profile"

# A key as "name=value" lines (regedit's export, UTF-16, made readable); empty
# when the key is not there.
reg_values() { # key
    rm -f "$tmp/work/key.reg"
    wine regedit /E "$work_w\\key.reg" "$1" >/dev/null 2>&1
    [ -f "$tmp/work/key.reg" ] || return 0
    iconv -f UTF-16 -t UTF-8 "$tmp/work/key.reg" | tr -d '\r' |
        sed -n 's/^"\([^"]*\)"=\(.*\)$/\1=\2/p; s/^@=\(.*\)$/@=\1/p' |
        sed -e 's/\\\\/\x01/g' -e 's/\\"/"/g' -e 's/\x01/\\/g'
}
reg_value() { # key name
    reg_values "$1" | sed -n "s/^$2=//p" | sed 's/^"\(.*\)"$/\1/'
}
key_exists() { [ -n "$(reg_values "$1")" ]; }

# A shortcut's fields as the shell reads them.
link_field() { # file.lnk-in-the-menu field
    wine "$tmp/work/install_probe.exe" link "$menu_w\\$1" 2>/dev/null | tr -d '\r' | sed -n "s/^$2=//p"
}

# The task's file the installer registered, in UTF-8.
task_xml() {
    [ -f "$task_xml_file" ] || return 1
    iconv -f UTF-16 -t UTF-8 "$task_xml_file" | tr -d '\r'
}
xml_field() { # element
    task_xml | sed -n "s:.*<$1>\(.*\)</$1>.*:\1:p" | head -n 1 |
        sed -e 's/&quot;/"/g' -e "s/&apos;/'/g" -e 's/&lt;/</g' -e 's/&gt;/>/g' -e 's/&amp;/\&/g'
}

folder_list() { (cd "$1" 2>/dev/null && find . | LC_ALL=C sort | tr '\n' ' '); }
# The same without the files in plt and kml.
folder_list_no_tracks() {
    (cd "$1" 2>/dev/null && find . ! -path './plt/*' ! -path './kml/*' | LC_ALL=C sort | tr '\n' ' ')
}
kml_count() { find "$1" -maxdepth 1 -name '*.kml' 2>/dev/null | wc -l; }

# What an install with every component leaves in the program folder: the
# programs the archive has too, the uninstaller, the task's file, the
# export folders.
installed_files=$(
    { unzip -Z1 "$archive" | grep -v '^README.txt$' | sed 's|^|./|'
      printf '%s\n' . ./kml ./plt ./uninstall.exe ./nightly-task.xml; } | LC_ALL=C sort | tr '\n' ' ')

# --- A silent install with the nightly export --------------------------------
started=$(date +%s)
wine "$work_w\\$package-setup.exe" /S /NIGHTLY=1 >"$tmp/setup1.log" 2>&1
check "the silent install succeeds" test $? -eq 0
echo "      (install: $(($(date +%s) - started)) s)"
check_eq "the programs, the uninstaller and the export folders are in the Cyrillic profile's programs folder" \
    "$(folder_list "$inst")" "$installed_files"
check "the installed programs are the build's" cmp -s "$inst/trassant-export.exe" "$build/bin/trassant-export.exe"
check_eq "five Start-menu shortcuts, in the user's own Start menu" \
    "$(folder_list "$menu")" ". ./Журнал ночной выгрузки.lnk ./Ночные треки.lnk ./Открыть папку KML.lnk ./Открыть папку PLT.lnk ./Трассант.lnk "

check_eq "the module's shortcut starts the installed module" \
    "$(link_field Трассант.lnk path)" "$inst_w\\trassant-export.exe"
check_eq "... in the program folder" "$(link_field Трассант.lnk workdir)" "$inst_w"
check_eq "... with the module's icon" "$(link_field Трассант.lnk icon)" "$inst_w\\trassant-export.exe"
for kind in PLT KML; do
    lower=$(echo "$kind" | tr 'A-Z' 'a-z')
    check "\"Открыть папку $kind\" opens Explorer on the program folder's $lower" \
        test "$(link_field "Открыть папку $kind.lnk" path)" = 'C:\windows\explorer.exe' -a \
        "$(link_field "Открыть папку $kind.lnk" arguments)" = "\"$inst_w\\$lower\""
done
# The nightly export writes elsewhere: its own entries.
check_eq "\"Ночные треки\" opens Explorer on the nightly export's Треки\\kml" \
    "$(link_field "Ночные треки.lnk" path) $(link_field "Ночные треки.lnk" arguments)" \
    "C:\\windows\\explorer.exe \"$tracks_w\\kml\""
check "... which is there before the first night" test -d "$tracks/kml"
check_eq "\"Журнал ночной выгрузки\" opens the run log in Notepad" \
    "$(link_field "Журнал ночной выгрузки.lnk" path) $(link_field "Журнал ночной выгрузки.lnk" arguments)" \
    "C:\\windows\\notepad.exe \"$nightly_log_w\""

reg_values "$uninst_key" >"$tmp/uninst.txt"
for pair in "DisplayName=Трассант: Модуль выгрузки треков" "DisplayVersion=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")" \
    "Publisher=Трассант" "InstallLocation=$inst_w" \
    "UninstallString=\"$inst_w\\uninstall.exe\"" "QuietUninstallString=\"$inst_w\\uninstall.exe\" /S" \
    "DisplayIcon=\"$inst_w\\trassant-export.exe\",0"; do
    name=${pair%%=*}
    check_eq "Apps & features: $name" "$(reg_value "$uninst_key" "$name")" "${pair#*=}"
done
for name in NoModify NoRepair; do
    check "Apps & features: $name" grep -qx "$name=dword:00000001" "$tmp/uninst.txt"
done
size=$(sed -n 's/^EstimatedSize=dword://p' "$tmp/uninst.txt")
check "Apps & features: EstimatedSize in KB is about the programs' size" \
    test -n "$size" -a "$((0x${size:-0} * 1024))" -ge "$(stat -c %s "$inst/trassant-export.exe")"
check "the stand-in host is registered for the user, naming the installed host" \
    sh -c 'reg_out=$1; case "$reg_out" in *"$2"*) exit 0;; esac; exit 1' _ \
    "$(reg_values "$class_key\\LocalServer32")" "$inst_w\\trassant-host.exe"

check "the nightly task is registered, from the file kept in the program folder" \
    sh -c 'grep -q "ночная выгрузка\|выгрузка треков за вчерашний день" "$1" && test -f "$2"' _ "$task_file" "$task_xml_file"
command=$(xml_field Command)
arguments=$(xml_field Arguments)
check_eq "the task runs the installed module" "$command" "$inst_w\\trassant-export.exe"
check_eq "... with the Linux nightly export's options into the user's Треки, catching up missed days" \
    "$arguments" "--export --all --period missed-days --format kml --trips --out \"$tracks_w\""
check "... daily at 02:00" sh -c '[ "$(echo "$1" | grep -c "T02:00:00")" -ge 1 ] && echo "$1" | grep -q "<DaysInterval>1</DaysInterval>"' _ "$(task_xml)"
check "... started as soon as possible after a missed start" sh -c 'echo "$1" | grep -q "<StartWhenAvailable>true</StartWhenAvailable>"' _ "$(task_xml)"
check "... as the logged-on user, no password stored" sh -c 'echo "$1" | grep -q "<LogonType>InteractiveToken</LogonType>"' _ "$(task_xml)"
check "the nightly export's folder is made" test -d "$tracks"

# --- The installed module exports through the host COM starts ----------------
started=$(date +%s)
wine "$inst_w\\trassant-export.exe" --export --device 1234 --period last-week --format kml \
    >"$tmp/export1.log" 2>&1
code=$?
echo "      (export: $(($(date +%s) - started)) s)"
check "the installed module's export succeeds" test "$code" -eq 0
check "... into the program folder's kml" test "$(kml_count "$inst/kml")" -ge 1
[ "$code" -eq 0 ] || cat "$tmp/export1.log"

started=$(date +%s)
wine "$tmp/work/install_probe.exe" run "$command" "$arguments" >"$tmp/task.log" 2>&1
code=$?
echo "      (the task's command: $(($(date +%s) - started)) s)"
check "the task's command line, run as written, succeeds" test "$code" -eq 0
check "... and writes yesterday's tracks into Треки\\kml" test "$(kml_count "$tracks/kml")" -ge 1
[ "$code" -eq 0 ] || cat "$tmp/task.log"
# The log the Start menu opens is the one the command wrote: CR LF for Notepad.
check "... and records the run in the log the Start menu's entry opens" \
    sh -c 'test -s "$1" && grep -q "$(printf "\r")\$" "$1"' _ "$nightly_log"
wine_settled

# --- An install over it ------------------------------------------------------
(cd "$inst/kml" && md5sum ./*.kml) >"$tmp/tracks.md5"
# As an older install left it: a nightly export of yesterday only (its
# installer knew nothing of catching up), into plt.
wine reg delete "$uninst_key" /v NightlyCatchUp /f >/dev/null 2>&1
wine reg add "$uninst_key" /v NightlyArguments /d '--all --period yesterday --format plt' /f >/dev/null 2>&1
wine "$work_w\\$package-setup.exe" /S >"$tmp/setup2.log" 2>&1
check "an install over the same version succeeds" test $? -eq 0
check_eq "... makes an older install's nightly task catch up missed days, keeping its other options" \
    "$(xml_field Arguments)" "--export --all --period missed-days --format plt --out \"$tracks_w\""
check_eq "... and \"Ночные треки\" follows it to Треки\\plt" \
    "$(link_field "Ночные треки.lnk" arguments)" "\"$tracks_w\\plt\""
# Yesterday chosen since, by the user: that choice stays.
wine reg add "$uninst_key" /v NightlyArguments /d '--all --period yesterday --format plt' /f >/dev/null 2>&1
wine "$work_w\\$package-setup.exe" /S >"$tmp/setup2b.log" 2>&1
check_eq "an install again keeps the nightly options the user chose since" \
    "$(xml_field Arguments)" "--export --all --period yesterday --format plt --out \"$tracks_w\""
check "... keeps the host it registered" test "$(reg_value "$uninst_key" HostRegistered)" = "dword:00000001"
check "... and the exported tracks, unchanged" sh -c 'cd "$1" && md5sum -c --quiet "$2"' _ "$inst/kml" "$tmp/tracks.md5"
check_eq "... with one uninstall entry and the same files" \
    "$(folder_list_no_tracks "$inst")" "$installed_files"

# --- A running module is not replaced ----------------------------------------
sh "$tmp/as-user" "$wine_sh" "$inst_w\\trassant-export.exe" </dev/null >/dev/null 2>&1 &
module_pid=$!
sleep 3
before=$(stat -c %Y "$inst/trassant-export.exe")
sleep 1
wine "$work_w\\$package-setup.exe" /S >"$tmp/setup-running.log" 2>&1
code=$?
check_eq "an install while the module runs fails, saying why by its exit code" "$code" 3
check "... and replaces nothing" test "$(stat -c %Y "$inst/trassant-export.exe")" = "$before"
wine "$inst_w\\uninstall.exe" /S >/dev/null 2>&1
sleep 2
check "an uninstall while the module runs removes nothing" test -f "$inst/trassant-export.exe"
# Closed as a user closes it (taskkill without /F asks its window to close), so
# that it lets the host COM started for its list go; killed only if it does not.
wine taskkill /IM trassant-export.exe >/dev/null 2>&1
for _ in 1 2 3 4 5 6 7 8 9 10; do
    kill -0 "$module_pid" 2>/dev/null || break
    sleep 1
done
if kill -0 "$module_pid" 2>/dev/null; then
    fail "the module closes when asked to"
    kill "$module_pid" 2>/dev/null
    wine taskkill /F /IM trassant-host.exe >/dev/null 2>&1
fi
wait "$module_pid" 2>/dev/null
wine_settled

# --- The silent uninstall, as "Apps & features" has it ------------------------
quiet=$(reg_value "$uninst_key" QuietUninstallString)
uninstaller=$(echo "$quiet" | sed -n 's/^"\([^"]*\)".*/\1/p')
wine "$uninstaller" /S >/dev/null 2>&1
check "the silent uninstall succeeds" test $? -eq 0
wine_settled
check_eq "it leaves the exported tracks in the program folder, and nothing else there" \
    "$(folder_list_no_tracks "$inst")" ". ./kml "
check "... nor in the Start menu" test ! -e "$menu"
if key_exists "$uninst_key"; then fail "the uninstall entry is gone"; else ok "the uninstall entry is gone"; fi
if key_exists "$class_key"; then fail "the host's registration is gone"; else ok "the host's registration is gone"; fi
check "the nightly task is gone" test ! -e "$task_file"
check "the nightly export's tracks stay" test "$(kml_count "$tracks/kml")" -ge 1

# --- Again, and uninstalled with /PURGE ---------------------------------------
wine "$work_w\\$package-setup.exe" /S /NIGHTLY=1 >"$tmp/setup3.log" 2>&1
check "an install over the kept tracks succeeds" test $? -eq 0
printf 'своё\r\n' >"$tracks/мои заметки.txt"
[ -n "$as_nobody" ] && chown nobody "$tracks/мои заметки.txt"
wine "$inst_w\\uninstall.exe" /S /PURGE >/dev/null 2>&1
check "the silent uninstall with /PURGE succeeds" test $? -eq 0
wine_settled
check "/PURGE takes the tracks and the program folder" test ! -e "$inst"
check_eq "... and the nightly export's tracks, keeping the user's own file" \
    "$(folder_list "$tracks")" ". ./мои заметки.txt "

# --- A folder the user cannot write -------------------------------------------
if [ -n "$as_nobody" ]; then
    locked="$tmp/locked"
    mkdir -p "$locked"
    chmod 755 "$locked"
    locked_w="Z:$(printf '%s' "$locked" | tr / '\\')\\Трассант"
    wine "$work_w\\$package-setup.exe" /S "/D=$locked_w" >"$tmp/setup-locked.log" 2>&1
    check_eq "an install into a folder the user cannot write is refused (exit code 2)" "$?" 2
    check_eq "... with nothing written there" "$(folder_list "$locked")" ". "
    if key_exists "$uninst_key"; then fail "... nor an uninstall entry"; else ok "... nor an uninstall entry"; fi
    check "... nor Start-menu entries" test ! -e "$menu"
else
    echo "skip: a folder the user cannot write needs root, setpriv and the user nobody"
fi

# --- The portable archive ------------------------------------------------------
for file in README.txt trassant-export.exe trassant-export.com trassant-host.exe trassant-host.com; do
    check "the archive holds $file" sh -c 'unzip -Z1 "$1" | grep -qx "$2"' _ "$archive" "$file"
done
portable="$profile/Documents/Трассант переносной"
portable_w="$profile_w\\Documents\\Трассант переносной"
as_user unzip -q "$tmp/work/$package.zip" -d "$portable"
wine "$portable_w\\trassant-host.exe" /RegServer >/dev/null 2>&1
check "the extracted host registers" test $? -eq 0
wine "$portable_w\\trassant-export.exe" --export --device 1234 --period last-week --format plt \
    >"$tmp/export-portable.log" 2>&1
code=$?
check "the extracted module exports" test "$code" -eq 0
check "... into plt beside itself" test "$(find "$portable/plt" -name '*.plt' 2>/dev/null | wc -l)" -ge 1
[ "$code" -eq 0 ] || cat "$tmp/export-portable.log"
wine_settled
wine "$portable_w\\trassant-host.exe" /UnregServer >/dev/null 2>&1
check "the extracted host's registration is removed" test $? -eq 0
if key_exists "$class_key"; then fail "... and gone"; else ok "... and gone"; fi

# --- A host registered by the real host's setup ---------------------------------
# Wine keeps the machine's classes in HKEY_CLASSES_ROOT apart from the user's.
machine_class='HKEY_CLASSES_ROOT\CLSID\{'"${class_key##*\{}"
real_host='"C:\Program Files\Трассант\trassant.exe"'
wine reg add "$machine_class\\LocalServer32" /ve /d "$real_host" /f >/dev/null 2>&1
wine "$work_w\\$package-setup.exe" /S >"$tmp/setup-real-host.log" 2>&1
check "with a host registered, the install succeeds" test $? -eq 0
check "... without the stand-in host" test ! -e "$inst/trassant-host.exe" -a ! -e "$inst/trassant-host.com"
if key_exists "$class_key"; then fail "... registering nothing"; else ok "... registering nothing"; fi
# Into another folder this time: the last install goes, one is left.
moved="$profile/Трассант 2"
moved_w="$profile_w\\Трассант 2"
# /D= takes the rest of the command line, blanks and all, unquoted: the
# probe passes the line as written (Wine would quote an argument with a blank).
wine "$tmp/work/install_probe.exe" run "$work_w\\$package-setup.exe" "/S /HOST=1 /D=$moved_w" \
    >"$tmp/setup-host1.log" 2>&1
check "/HOST=1 installs the stand-in all the same" test $? -eq 0 -a -f "$moved/trassant-host.exe"
check "an install into another folder takes the last one away" test ! -e "$inst"
check_eq "... and records the new folder" "$(reg_value "$uninst_key" InstallLocation)" "$moved_w"
check_eq "... for the Start-menu entry too" "$(link_field Трассант.lnk workdir)" "$moved_w"
wine "$moved_w\\uninstall.exe" /S >/dev/null 2>&1
wine_settled
check "the uninstall leaves no folder where no track was exported" test ! -e "$moved"
if key_exists "$class_key"; then fail "the uninstall takes the user's registration away"; else
    ok "the uninstall takes the user's registration away"; fi
check_eq "... and leaves the machine's, which names the real host" \
    "$(reg_value "$machine_class\\LocalServer32" @)" "$real_host"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
