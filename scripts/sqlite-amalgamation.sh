#!/bin/sh
# The SQLite amalgamation (sqlite3.c, sqlite3.h) the Windows build compiles the
# stand-in host's store from: no MinGW build of SQLite is packaged, so it is
# made from Debian's own sqlite3 source package. The source is fetched with a
# private deb-src list and private apt state, so the system's lists and cache
# are left as they were. Run as root by scripts/install-deps.sh.
#
#   scripts/sqlite-amalgamation.sh [DEST]    (default /usr/local/src/trassant-sqlite3)
set -e
dest=${1:-/usr/local/src/trassant-sqlite3}
if [ -f "$dest/sqlite3.c" ] && [ -f "$dest/sqlite3.h" ]; then
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/src" "$work/build"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
# The archive the machine's own packages come from (a mirror or a proxy of
# its network may be the only one it reaches); Debian's own otherwise. The
# release's main archive alone: any of its sqlite3 sources will do.
mirror=$(sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\).*/\1/p' /etc/apt/sources.list.d/*.sources \
    2>/dev/null | grep /debian | grep -v security | head -n 1)
if [ -z "$mirror" ]; then
    mirror=$(awk '$1 == "deb" && !/security/ {
                      for (i = 2; i <= NF; i++) if ($i ~ /^(https?|ftp|file):/) { print $i; exit } }' \
        /etc/apt/sources.list 2>/dev/null)
fi
: "${mirror:=http://deb.debian.org/debian}"
echo "deb-src [signed-by=$keyring] $mirror bookworm main" >"$work/sources.list"
set -- -o "Dir::Etc::SourceList=$work/sources.list" -o Dir::Etc::SourceParts=- \
    -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache" -o APT::Sandbox::User=root
apt-get "$@" -q update >/dev/null
(cd "$work/src" && apt-get "$@" -q source --download-only sqlite3 >/dev/null)
tar -C "$work/src" -xJf "$work"/src/sqlite3_*.orig.tar.xz
(cd "$work/build" && "$work"/src/sqlite3-*/configure --disable-tcl >/dev/null &&
    make sqlite3.c >/dev/null)
install -d "$dest"
install -m 644 "$work/build/sqlite3.c" "$work/build/sqlite3.h" "$dest/"
echo "SQLite amalgamation in $dest"
