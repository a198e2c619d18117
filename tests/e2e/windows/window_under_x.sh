#!/bin/sh
# The window's test under Wine on an X server of its own: a prefix that draws
# (BUILD/wine-x11, made by the first run, Wine's fonts in it, frames drawn by
# Wine), one wineserver for the run, ended with it, and the pictures of the
# window and of About in BUILD/window-pictures.
#
#   window_under_x.sh BUILD
#
# Run by ctest in the Windows build; the tests' own prefix draws nowhere and
# is not touched.
set -u
build=$1
root=$(cd "$(dirname "$0")/../../.." && pwd)
for tool in xvfb-run Xvfb xauth; do
    command -v "$tool" >/dev/null || {
        echo "The window's test needs $tool (scripts/install-deps.sh installs it)." >&2
        exit 1
    }
done
export WINEPREFIX="$build/wine-x11" TRASSANT_WINE_GRAPHICS=x11
wine=${TRASSANT_WINE:-$root/cmake/wine.sh}
wineserver=${TRASSANT_WINESERVER:-/usr/lib/wine/wineserver}
pictures="$build/window-pictures"
rm -rf "$pictures"
mkdir -p "$pictures"
# Drive Z: is /: the folder as the program under Wine names it.
TRASSANT_WINDOW_PICTURES=$(printf 'Z:%s' "$pictures" | tr / '\\')
export TRASSANT_WINDOW_PICTURES
# A server left by a run that was stopped would still draw on that run's display.
"$wineserver" -k >/dev/null 2>&1 </dev/null
xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
    sh "$1/cmake/wine-prefix.sh" up || exit 1
    "$2" "$3/bin/e2e_window_test.exe"
    code=$?
    sh "$1/cmake/wine-prefix.sh" down
    exit $code
' window_under_x "$root" "$wine" "$build"
