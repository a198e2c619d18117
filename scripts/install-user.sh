#!/bin/sh
# Installs the module and its stand-in host for the current user, no root
# needed: the programs into a program folder of the user's (the module writes
# its plt/ and kml/ folders beside its own program file, so that folder must be
# writable), and the menu entry, the icon and the host's D-Bus service file
# into the user's XDG data folder, where the desktop and the session bus look.
#
#   scripts/install-user.sh [--prefix DIR]      install (again: replaces the last install)
#   scripts/install-user.sh --uninstall [--purge]
#
# Every file and folder the install makes is listed in a manifest, so that
# uninstall removes exactly those; --purge also removes the exported tracks and
# the stand-in host's demo fleet.
set -eu

usage() {
    cat <<EOF
Usage: $0 [--prefix DIR]
       $0 --uninstall [--purge]

  --prefix DIR  program folder (default: ~/.local/opt/trassant-export)
  --uninstall   remove what the last install wrote; the exported tracks
                (the plt/ and kml/ folders beside the programs) are kept
  --purge       with --uninstall: remove the exported tracks and the stand-in
                host's demo fleet too

TRASSANT_BUILD names a build folder to install from (default: build/default,
built with the default preset when needed).
EOF
}

root="$(cd "$(dirname "$0")/.." && pwd)"
: "${HOME:?HOME is not set}"
data="${XDG_DATA_HOME:-$HOME/.local/share}"
prefix="$HOME/.local/opt/trassant-export"
mode=install
purge=
while [ $# -gt 0 ]; do
    case "$1" in
    --prefix) [ $# -ge 2 ] || { usage >&2; exit 2; }; prefix="$2"; shift ;;
    --prefix=*) prefix="${1#--prefix=}" ;;
    --uninstall) mode=uninstall ;;
    --purge) purge=1 ;;
    -h | --help) usage; exit 0 ;;
    *) echo "Unknown argument: $1" >&2; usage >&2; exit 2 ;;
    esac
    shift
done
if [ -n "$purge" ] && [ "$mode" != uninstall ]; then
    echo "--purge goes with --uninstall" >&2
    exit 2
fi

manifest_dir="$data/trassant-export"
manifest="$manifest_dir/install-manifest"
# Manifest lines: "<kind> <path>". file: a file the install wrote; dir: a
# folder it made (removed when empty); cache: a desktop database it made;
# programs: the folder of the programs, whose plt/ and kml/ --purge removes.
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
    listed file | while IFS= read -r f; do rm -f "$f"; done
    if [ -n "$2" ]; then
        listed programs | while IFS= read -r p; do rm -rf "$p/plt" "$p/kml"; done
        # The stand-in host's default fleet store: a demo fleet, made again on
        # any start of the host.
        rm -rf "$data/trassant-host"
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
        echo "Nothing to uninstall: no install manifest at $manifest"
        exit 0
    fi
    mv "$manifest" "$work/old-manifest"
    remove_recorded "$work/old-manifest" "$purge" >>"$new_manifest"
    if [ -s "$new_manifest" ]; then
        # The exported tracks stay, and so does the note of the folders that
        # hold them: a later --uninstall --purge or a new install finds them.
        make_dir "$manifest_dir"
        cp "$new_manifest" "$manifest"
        echo "Uninstalled trassant-export; the exported tracks stay in $(grep '^programs ' "$manifest" | cut -d' ' -f2- | head -n 1)"
    else
        echo "Uninstalled trassant-export${purge:+ with its exported tracks}"
    fi
    exit 0
fi

case "$prefix" in
/*) ;;
*) prefix="$(pwd)/$prefix" ;;
esac
case "$prefix" in
*%*)
    echo "The program folder's path may not hold a %: a desktop could not start the module from it" >&2
    exit 2
    ;;
esac

# The programs, built with the default preset unless a build folder is named.
if [ -n "${TRASSANT_BUILD:-}" ]; then
    build="$TRASSANT_BUILD"
    cmake --build "$build" --target trassant-export trassant-host
else
    build="$root/build/default"
    if [ ! -f "$build/CMakeCache.txt" ]; then (cd "$root" && cmake --preset default); fi
    (cd "$root" && cmake --build --preset default --target trassant-export trassant-host)
fi

# Installing again replaces the last install (wherever its program folder
# was); exported tracks stay, and the folders that hold them stay the install's.
if [ -f "$manifest" ]; then
    mv "$manifest" "$work/old-manifest"
    remove_recorded "$work/old-manifest" "" >>"$new_manifest"
fi
make_dir "$manifest_dir"

# Folders that cmake --install makes inside the program folder: those missing
# now are the install's.
make_dir "$prefix"
find "$prefix" -type d | sort >"$work/folders-before"
# A per-user install has no staging root.
unset DESTDIR
cmake --install "$build" --prefix "$prefix"
find "$prefix" -type d | sort | comm -13 "$work/folders-before" - | while IFS= read -r d; do
    record dir "$d"
done
# cmake ends its list without a line break.
while IFS= read -r f || [ -n "$f" ]; do record file "$f"; done <"$build/install_manifest.txt"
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

# A running session bus reads new service files by itself on the next start
# request; asking it to reload makes that certain.
if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    dbus-send --session --type=method_call --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.ReloadConfig >/dev/null 2>&1 || true
fi

# One line per path (a folder taken over may be made again), in the order written.
awk '!seen[$0]++' "$new_manifest" >"$manifest"
finished=1

cat <<EOF
Installed trassant-export into $prefix
  menu entry:   $data/applications/trassant-export.desktop ("Трассант")
  bus service:  $data/dbus-1/services/
  tracks:       $programs/plt and $programs/kml
Uninstall: $0 --uninstall (add --purge to remove the exported tracks too)
EOF
