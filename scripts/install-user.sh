#!/bin/sh
# Installs the module and its stand-in host for the current user, no root
# needed: the programs into a program folder of the user's (the module writes
# its plt/ and kml/ folders beside its own program file, so that folder must be
# writable), the command into ~/.local/bin, and the menu entry, the icon and the
# host's D-Bus service file into the user's XDG data folder, where the desktop
# and the session bus look; with --nightly also a systemd user timer that runs
# the export every night (every day since the last one exported), and the menu
# entry's actions for its tracks and its run log.
#
#   scripts/install-user.sh [--prefix DIR] [--nightly [EXPORT OPTIONS...] | --no-nightly]
#   scripts/install-user.sh --uninstall [--purge]
#
# Every file and folder the install makes is listed in a manifest, so that
# uninstall removes exactly those; --purge also removes the exported tracks and
# the stand-in host's demo fleet.
#
# The build folder is only read: an administrator may build once, as another
# user, for everyone. A build the user cannot write is installed as it is,
# never rebuilt; the files filled in at install time are made in the program
# folder, and cmake's own list of what it installed in a temporary folder.
set -eu

# echo of a text that holds paths or options: sh's echo would read their backslashes.
say() { printf '%s\n' "$*"; }

usage() {
    cat <<EOF
Использование: $0 [--prefix ПАПКА] [--nightly [ПАРАМЕТРЫ ВЫГРУЗКИ...] | --no-nightly]
               $0 --uninstall [--purge]

  --prefix ПАПКА  папка программы (по умолчанию ~/.local/opt/trassant-export)
  --nightly       и ночная выгрузка: таймер systemd пользователя запускает
                  trassant-export --export с ПАРАМЕТРАМИ ВЫГРУЗКИ (всё после
                  --nightly) каждую ночь в 01:00; без них: --all --period missed-days
                  --format kml --trips --out ~/Треки (вчерашний день и все дни,
                  пропущенные, пока компьютер был выключен)
  --no-nightly    убрать ночную выгрузку прошлой установки (иначе она остаётся)
  --uninstall     удалить то, что записала прошлая установка; выгруженные треки
                  (папки plt/ и kml/ рядом с программами) остаются
  --purge         вместе с --uninstall: удалить и выгруженные треки,
                  демонстрационный парк программы trassant-host, журнал ночной
                  выгрузки и её запись выгруженных дней

TRASSANT_BUILD называет папку сборки, из которой ставить (по умолчанию
build/default, собранная предустановкой default, когда это нужно и можно).
Сборка, в которую нельзя писать, ставится как есть, без пересборки.
EOF
}

root="$(cd "$(dirname "$0")/.." && pwd)"
: "${HOME:?не задана переменная HOME}"
data="${XDG_DATA_HOME:-$HOME/.local/share}"
# The user's systemd unit folder and the XDG user binary folder (Debian's
# ~/.profile puts the latter on PATH when it exists at login).
units="${XDG_CONFIG_HOME:-$HOME/.config}/systemd/user"
user_bin="$HOME/.local/bin"
prefix="$HOME/.local/opt/trassant-export"
mode=install
purge=
nightly=keep
while [ $# -gt 0 ]; do
    case "$1" in
    --prefix) [ $# -ge 2 ] || { usage >&2; exit 2; }; prefix="$2"; shift ;;
    --prefix=*) prefix="${1#--prefix=}" ;;
    --nightly)
        # Everything after it is the export's.
        nightly=set
        shift
        break
        ;;
    --no-nightly) nightly=off ;;
    --uninstall) mode=uninstall ;;
    --purge) purge=1 ;;
    -h | --help) usage; exit 0 ;;
    *) say "Неизвестный параметр: $1" >&2; usage >&2; exit 2 ;;
    esac
    shift
done
if [ -n "$purge" ] && [ "$mode" != uninstall ]; then
    echo "--purge задаётся вместе с --uninstall" >&2
    exit 2
fi
if [ "$mode" = uninstall ] && [ "$nightly" != keep ]; then
    echo "--uninstall убирает и ночную выгрузку; --nightly и --no-nightly с ним не задаются" >&2
    exit 2
fi

manifest_dir="$data/trassant-export"
manifest="$manifest_dir/install-manifest"
# The export options of the nightly run, one a line, kept for the next install.
# An install made before the nightly export caught up missed days kept them in
# the older file.
nightly_options="$manifest_dir/nightly-export-options"
old_nightly_options="$manifest_dir/nightly-options"
# The user's state folder of the command: its run log and its record of the
# days the nightly export completed (trassant-export --export --help).
state_base="${XDG_STATE_HOME:-$HOME/.local/state}"
case "$state_base" in /*) ;; *) state_base="$HOME/.local/state" ;; esac
state_folder="$state_base/trassant-export"
nightly_service="trassant-export-nightly.service"
nightly_timer="trassant-export-nightly.timer"
# Manifest lines: "<kind> <path>". file: a file (or link) the install wrote;
# dir: a folder it made (removed when empty); cache: a desktop database it
# made; programs: the folder of the programs, whose plt/ and kml/ --purge
# removes; unit: a systemd user unit it installed (by name), stopped and
# disabled before its file goes.
work="$(mktemp -d)"
new_manifest="$work/new-manifest"
: >"$new_manifest"
finished=
# An install that stops half-way (a failed build or cmake --install) still
# leaves the manifest of what it has made so far, for the next install or
# uninstall to take away.
on_exit() {
    if [ "$mode" = install ] && [ -z "$finished" ] && [ -s "$new_manifest" ]; then
        mkdir -p "$manifest_dir" && awk '!seen[$0]++' "$new_manifest" >"$manifest" || true
    fi
    rm -rf "$work"
}
trap on_exit EXIT
record() { printf '%s %s\n' "$1" "$2" >>"$new_manifest"; }

if [ "$nightly" = set ]; then
    if [ $# -eq 0 ]; then
        set -- --all --period missed-days --format kml --trips --out "$HOME/Треки"
    fi
    for option in "$@"; do
        case "$option" in
        *'
'*)
            say "Параметр ночной выгрузки с переводом строки не записать в службу systemd: $option" >&2
            exit 2
            ;;
        esac
    done
    printf '%s\n' "$@" >"$work/nightly-options"
fi

# mkdir -p that records each folder it makes, outermost first.
make_dir() {
    missing=
    d="$1"
    while [ ! -d "$d" ]; do
        missing="$d
$missing"
        d="$(dirname "$d")"
    done
    mkdir -p "$1"
    printf '%s' "$missing" | while IFS= read -r m; do
        if [ -n "$m" ]; then record dir "$m"; fi
    done
}

# Whether the user's systemd instance answers (it does not over ssh without
# a login session, in a container, or where systemd is not the init).
user_systemd() {
    command -v systemctl >/dev/null 2>&1 && systemctl --user show-environment >/dev/null 2>&1
}

# Desktop databases: the menu's mimeinfo.cache and the icon theme's cache. A
# refresh is skipped silently where the tool is not installed.
menu_folder="$data/applications"
icon_folder="$data/icons/hicolor"
menu_cache="$menu_folder/mimeinfo.cache"
icon_cache="$icon_folder/icon-theme.cache"
refresh_menu() {
    if command -v update-desktop-database >/dev/null 2>&1; then
        update-desktop-database -q "$menu_folder" || true
    fi
}
refresh_icons() {
    if command -v gtk-update-icon-cache >/dev/null 2>&1; then
        # -t: a user's hicolor folder has no index.theme of its own.
        gtk-update-icon-cache -q -f -t "$icon_folder" || true
    fi
}

# Removes what a manifest lists (taken out of its folder first, so that folder
# can go too). Prints the folders and caches of the install that stay (a
# program folder that still holds exported tracks), so that a new install can
# take them over as its own.
remove_recorded() { # manifest purge
    listed() { grep "^$1 " "$list" | cut -d' ' -f2- || true; }
    list="$1"
    # A timer and its service are stopped and disabled while their files are
    # still there for systemd to read; a night's run under way is stopped (it
    # leaves no half file).
    units_listed="$(listed unit)"
    if [ -n "$units_listed" ] && user_systemd; then
        printf '%s\n' "$units_listed" | while IFS= read -r u; do
            systemctl --user disable --now "$u" >/dev/null 2>&1 || true
        done
    fi
    listed file | while IFS= read -r f; do rm -f "$f"; done
    if [ -n "$units_listed" ]; then
        # The timer's link when it was switched on by hand after the install,
        # or while systemctl could not be reached.
        link="$units/timers.target.wants/$nightly_timer"
        if [ -L "$link" ] && [ ! -e "$link" ]; then rm -f "$link"; fi
        if user_systemd; then
            systemctl --user daemon-reload >/dev/null 2>&1 || true
            systemctl --user reset-failed "$nightly_service" >/dev/null 2>&1 || true
        fi
    fi
    if [ -n "$2" ]; then
        listed programs | while IFS= read -r p; do rm -rf "$p/plt" "$p/kml"; done
        # The stand-in host's default fleet store: a demo fleet, made again on
        # any start of the host.
        rm -rf "$data/trassant-host"
        # The nightly export's log and record of its days: without the
        # program they tell nothing. The state folder itself goes only when
        # the command made it for them alone.
        rm -rf "$state_folder"
        rmdir "$state_base" 2>/dev/null || true
    fi
    # A cache the install made goes with the last file it describes; one that
    # still describes other files is brought up to date.
    listed cache | while IFS= read -r c; do
        if [ -z "$(find "$(dirname "$c")" -type f ! -name "$(basename "$c")" | head -n 1)" ]; then
            rm -f "$c"
        fi
    done
    if [ -e "$menu_cache" ]; then refresh_menu; fi
    if [ -e "$icon_cache" ]; then refresh_icons; fi
    # Innermost first; a folder that is not empty stays.
    listed dir | sort -r | while IFS= read -r d; do rmdir "$d" 2>/dev/null || true; done
    grep -E '^(dir|cache|programs) ' "$list" | while IFS= read -r line; do
        if [ -e "${line#* }" ]; then printf '%s\n' "$line"; fi
    done || true
}

if [ "$mode" = uninstall ]; then
    if [ ! -f "$manifest" ]; then
        say "Удалять нечего: нет списка установленного $manifest"
        exit 0
    fi
    mv "$manifest" "$work/old-manifest"
    remove_recorded "$work/old-manifest" "$purge" >>"$new_manifest"
    if [ -s "$new_manifest" ]; then
        # The exported tracks stay, and so does the note of the folders that
        # hold them: a later --uninstall --purge or a new install finds them.
        make_dir "$manifest_dir"
        cp "$new_manifest" "$manifest"
        say "trassant-export удалена; выгруженные треки остались в $(grep '^programs ' "$manifest" | cut -d' ' -f2- | head -n 1)"
    else
        say "trassant-export удалена${purge:+ вместе с выгруженными треками}"
    fi
    exit 0
fi

case "$prefix" in
/*) ;;
*) prefix="$(pwd)/$prefix" ;;
esac
case "$prefix" in
*%*)
    echo "В пути папки программы не может быть знака %: рабочий стол не запустит программу из неё" >&2
    exit 2
    ;;
esac

# The programs, built with the default preset unless a build folder is named;
# a build folder the user cannot write is installed from as it is.
if [ -n "${TRASSANT_BUILD:-}" ]; then
    build="$TRASSANT_BUILD"
else
    build="$root/build/default"
fi
if [ -d "$build" ] && [ ! -w "$build" ]; then
    for f in cmake_install.cmake bin/trassant-export bin/trassant-host; do
        if [ ! -f "$build/$f" ]; then
            say "В сборке $build нет $f, а собрать его там нельзя: в папку нет прав на запись." >&2
            say "Соберите программу от имени владельца папки (cmake --build $build) или укажите в TRASSANT_BUILD другую сборку." >&2
            exit 1
        fi
    done
    say "В папку сборки $build нет прав на запись: ставится то, что в ней уже собрано, без пересборки."
elif [ -n "${TRASSANT_BUILD:-}" ]; then
    if [ ! -f "$build/CMakeCache.txt" ]; then
        say "TRASSANT_BUILD: в $build нет сборки (нет CMakeCache.txt)" >&2
        exit 1
    fi
    cmake --build "$build" --target trassant-export trassant-host
else
    if [ ! -f "$build/CMakeCache.txt" ]; then
        parent="$root"
        if [ -d "$root/build" ]; then parent="$root/build"; fi
        if [ ! -w "$parent" ]; then
            say "Сборки $build нет, а создать её нельзя: в папку $parent нет прав на запись." >&2
            say "Соберите программу от имени владельца папки или укажите в TRASSANT_BUILD готовую сборку." >&2
            exit 1
        fi
        (cd "$root" && cmake --preset default)
    fi
    (cd "$root" && cmake --build --preset default --target trassant-export trassant-host)
fi

# The build's install script, run as cmake --install would, but with its list
# of installed files written here: cmake --install writes that list into the
# build folder.
awk '
    index($0, "file(WRITE \"") == 1 && index($0, "/${CMAKE_INSTALL_MANIFEST}\"") > 0 {
        print "file(WRITE \"${TRASSANT_INSTALLED_LIST}\""
        replaced++
        next
    }
    { print }
    END { exit replaced == 1 ? 0 : 1 }
' "$build/cmake_install.cmake" >"$work/cmake_install.cmake" || {
    say "Сценарий установки $build/cmake_install.cmake не того вида, что знает этот сценарий: нет в нём записи списка установленного" >&2
    exit 1
}

# The last install's nightly export stays unless it is replaced or taken off.
# One set up before the export caught up missed days exported "yesterday"
# only and lost the days of a weekend with the computer off: its yesterday
# becomes missed-days (once: options given since are the user's choice).
if [ "$nightly" = keep ] && [ -f "$manifest" ]; then
    if grep -qxF "file $nightly_options" "$manifest" && [ -f "$nightly_options" ]; then
        cp "$nightly_options" "$work/nightly-options"
        nightly=set
    elif grep -qxF "file $old_nightly_options" "$manifest" && [ -f "$old_nightly_options" ]; then
        awk 'after_period && tolower($0) == "yesterday" { $0 = "missed-days" }
             tolower($0) == "--period=yesterday" { $0 = "--period=missed-days" }
             { after_period = ($0 == "--period"); print }' \
            "$old_nightly_options" >"$work/nightly-options"
        nightly=set
    fi
fi

# The last value of an option of the nightly export ("--o value" or
# "--o=value"); empty when it is not given.
nightly_value() { # option
    awk -v o="$1" 'take { v = $0; take = 0; next }
                   $0 == o { take = 1; next }
                   index($0, o "=") == 1 { v = substr($0, length(o) + 2) }
                   END { print v }' "$work/nightly-options"
}
# A folder of the options as the service's command sees it: a relative one
# from HOME, the working folder of a user's service.
nightly_path() { # path
    case "$1" in /*) say "$1" ;; *) say "$HOME/$1" ;; esac
}

# Installing again replaces the last install (wherever its program folder
# was); exported tracks stay, and the folders that hold them stay the install's.
if [ -f "$manifest" ]; then
    mv "$manifest" "$work/old-manifest"
    remove_recorded "$work/old-manifest" "" >>"$new_manifest"
fi
make_dir "$manifest_dir"

# Folders that the install script makes inside the program folder: those
# missing now are the install's.
make_dir "$prefix"
find "$prefix" -type d | sort >"$work/folders-before"
# A per-user install has no staging root.
unset DESTDIR
# With the nightly export the menu entry also opens its tracks (the kml or plt
# folder of its --out, the program folder without one) and its run log.
set -- -DCMAKE_INSTALL_PREFIX="$prefix" -DTRASSANT_INSTALLED_LIST="$work/installed"
if [ "$nightly" = set ]; then
    nightly_out="$(nightly_value --out)"
    if [ -z "$nightly_out" ]; then nightly_out="$prefix/bin"; fi
    case "$(nightly_value --format | tr 'A-Z' 'a-z')" in kml) nightly_kind=kml ;; *) nightly_kind=plt ;; esac
    nightly_log="$(nightly_value --log)"
    if [ -z "$nightly_log" ]; then nightly_log="$state_folder/nightly-log.txt"; fi
    set -- "$@" -DTRASSANT_NIGHTLY_TRACKS="$(nightly_path "$nightly_out")/$nightly_kind" \
        -DTRASSANT_NIGHTLY_LOG="$(nightly_path "$nightly_log")"
fi
cmake "$@" -P "$work/cmake_install.cmake"
find "$prefix" -type d | sort | comm -13 "$work/folders-before" - | while IFS= read -r d; do
    record dir "$d"
done
# cmake ends its list without a line break.
while IFS= read -r f || [ -n "$f" ]; do record file "$f"; done <"$work/installed"
programs="$prefix/bin"
record programs "$programs"

# The per-user places of the freedesktop conventions, filled from the program
# folder's share/ (the same files when the prefix is the user's ~/.local).
place() { # file-in-prefix target-folder
    make_dir "$2"
    target="$2/$(basename "$1")"
    if [ ! "$1" -ef "$target" ]; then
        cp "$1" "$target"
        record file "$target"
    fi
}
share="$prefix/share"
place "$share/dbus-1/services/"*.service "$data/dbus-1/services"
place "$share/applications/trassant-export.desktop" "$menu_folder"
for size in 16 24 32 48; do
    place "$share/icons/hicolor/${size}x$size/apps/trassant-export.png" \
        "$icon_folder/${size}x$size/apps"
done
for refresh in menu icons; do
    if [ "$refresh" = menu ]; then cache="$menu_cache"; else cache="$icon_cache"; fi
    if [ -e "$cache" ]; then had=1; else had=; fi
    refresh_$refresh
    if [ -z "$had" ] && [ -e "$cache" ]; then record cache "$cache"; fi
done

# The command on the PATH: a link in the user's binary folder. A file there
# that is not the install's own (those went with the last install) is the
# user's and stays.
command_link="$user_bin/trassant-export"
command_note=
if [ -e "$command_link" ] || [ -L "$command_link" ]; then
    command_note="В $command_link уже есть чужой файл, он оставлен; программа: $programs/trassant-export"
elif [ "$programs" != "$user_bin" ]; then
    make_dir "$user_bin"
    ln -s "$programs/trassant-export" "$command_link"
    record file "$command_link"
fi
case ":${PATH:-}:" in
*":$user_bin:"*) ;;
*) command_note="${command_note:+$command_note
  }Папки $user_bin нет в PATH этого сеанса: она попадёт туда при следующем входе в систему, а сейчас: export PATH=\"\$HOME/.local/bin:\$PATH\"" ;;
esac

# A running session bus reads new service files by itself on the next start
# request; asking it to reload makes that certain.
if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    dbus-send --session --type=method_call --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.ReloadConfig >/dev/null 2>&1 || true
fi

# One word of a unit's ExecStart: quoted, with the backslash and the quote
# escaped, and % and $ doubled (systemd's specifiers and variables).
unit_word() {
    printf '"%s"' "$(printf '%s' "$1" | sed -e 's/\\/\\\\/g' -e 's/"/\\"/g' -e 's/%/%%/g' \
        -e 's/\$/$$/g')"
}

# The nightly export: the service that runs the command once, the timer that
# starts it at night, both in the user's unit folder, switched on where the
# user's systemd answers.
nightly_state=
if [ "$nightly" = set ]; then
    make_dir "$units"
    {
        echo "[Unit]"
        echo "Description=Трассант: ночная выгрузка треков"
        echo
        echo "[Service]"
        echo "Type=oneshot"
        # systemd will not start a program whose path holds a quote or a
        # backslash (from a HOME or a --prefix); the shell starts it instead,
        # the path being one of its arguments.
        case "$programs" in
        *[\'\"\\]*)
            printf 'ExecStart=%s %s %s %s' "$(unit_word /bin/sh)" "$(unit_word -c)" \
                "$(unit_word 'exec "$0" "$@"')" "$(unit_word "$programs/trassant-export")"
            ;;
        *) printf 'ExecStart=%s' "$(unit_word "$programs/trassant-export")" ;;
        esac
        printf ' %s' "$(unit_word --export)"
        while IFS= read -r option; do printf ' %s' "$(unit_word "$option")"; done <"$work/nightly-options"
        echo
        echo "# The host may build its demo fleet on a first start, and a large fleet takes a while."
        echo "TimeoutStartSec=2h"
    } >"$units/$nightly_service"
    record file "$units/$nightly_service"
    cat >"$units/$nightly_timer" <<'EOF'
[Unit]
Description=Трассант: выгрузка треков каждую ночь в 01:00

[Timer]
OnCalendar=*-*-* 01:00:00
# A night missed with the machine off is caught up at the next start.
Persistent=true

[Install]
WantedBy=timers.target
EOF
    record file "$units/$nightly_timer"
    record unit "$nightly_timer"
    record unit "$nightly_service"
    cp "$work/nightly-options" "$nightly_options"
    record file "$nightly_options"
    if user_systemd; then
        wants="$units/timers.target.wants"
        if [ ! -d "$wants" ]; then record dir "$wants"; fi
        record file "$wants/$nightly_timer"
        if systemctl --user daemon-reload >"$work/systemctl.log" 2>&1 &&
            systemctl --user enable --now "$nightly_timer" >>"$work/systemctl.log" 2>&1; then
            nightly_state=on
        else
            nightly_state=failed
        fi
    else
        nightly_state=off
    fi
fi

# One line per path (a folder taken over may be made again), in the order written.
awk '!seen[$0]++' "$new_manifest" >"$manifest"
finished=1

cat <<EOF
trassant-export установлена в $prefix
  программа:        $programs/trassant-export
  команда:          trassant-export (ссылка $command_link)
  пункт меню:       $menu_folder/trassant-export.desktop ("Трассант")
  служба шины:      $data/dbus-1/services/
  треки:            $programs/plt и $programs/kml
EOF
if [ -n "$command_note" ]; then say "  $command_note"; fi
if [ "$nightly" = set ]; then
    say "  ночная выгрузка: $units/$nightly_service и $nightly_timer"
    say "    запускает: $(sed -n 's/^ExecStart=//p' "$units/$nightly_service")"
    say "    треки: $(nightly_path "$nightly_out")/$nightly_kind; журнал: $(nightly_path "$nightly_log")"
fi
case "$nightly_state" in
on)
    say "    таймер включён; без входа в систему он работает после: loginctl enable-linger $(id -un)"
    ;;
off)
    cat <<EOF
    таймер записан, но не включён: systemd пользователя недоступен в этом сеансе
    (нужен вход в систему с пакетом dbus-user-session). Включите его после входа:
      systemctl --user daemon-reload
      systemctl --user enable --now $nightly_timer
EOF
    ;;
failed)
    cat "$work/systemctl.log" >&2
    echo "Не удалось включить таймер ночной выгрузки (выше - ответ systemctl)." >&2
    say "Удалить: $0 --uninstall (с --purge - и выгруженные треки)"
    exit 1
    ;;
esac
say "Удалить: $0 --uninstall (с --purge - и выгруженные треки)"
