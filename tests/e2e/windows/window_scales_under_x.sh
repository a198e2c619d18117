#!/bin/sh
# The window at the display scales dispatchers' machines have: 100, 125, 150
# and 200 % (96, 120, 144 and 192 DPI). The window test's prefix (BUILD/
# wine-x11, made by the first run that needs it) on an X server of its own;
# for each DPI the user's LogPixels is set and Wine's server started again
# (Wine reads it when its processes start), and e2e_window_scale_test.exe
# runs at it. The prefix is put back to 96 DPI at the end, however the run
# ends, for the window's other test. The pictures of the window and of About
# at each DPI go to BUILD/window-pictures-scaled.
#
#   window_scales_under_x.sh BUILD
#
# TRASSANT_DPIS, when set, names the DPIs to run at (by hand: "144 192").
# Run by ctest in the Windows build.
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
pictures="$build/window-pictures-scaled"
rm -rf "$pictures"
mkdir -p "$pictures"
TRASSANT_WINDOW_PICTURES=$(printf 'Z:%s' "$pictures" | tr / '\\')
export TRASSANT_WINDOW_PICTURES
"$wineserver" -k >/dev/null 2>&1 </dev/null
# Large enough for the window and About at 200 %.
xvfb-run -a -s "-screen 0 1920x1440x24" sh -c '
    root=$1 wine=$2 build=$3 wineserver=$4
    set_dpi() {
        "$wine" reg add "HKCU\\Control Panel\\Desktop" /v LogPixels /t REG_DWORD /d "$1" /f \
            >/dev/null 2>&1 </dev/null
        "$wineserver" -k >/dev/null 2>&1 </dev/null
        "$wineserver" -w >/dev/null 2>&1 </dev/null
    }
    restore() {
        set_dpi 96
    }
    trap restore EXIT
    trap "exit 1" INT TERM
    # The prefix is made (or found) once, before its DPI is changed.
    sh "$root/cmake/wine-prefix.sh" up || exit 1
    code=0
    for dpi in ${TRASSANT_DPIS:-96 120 144 192}; do
        echo "== $dpi DPI"
        set_dpi "$dpi"
        sh "$root/cmake/wine-prefix.sh" up || exit 1
        TRASSANT_DPI=$dpi "$wine" "$build/bin/e2e_window_scale_test.exe" || code=1
    done
    sh "$root/cmake/wine-prefix.sh" down
    exit $code
' window_scales_under_x "$root" "$wine" "$build" "$wineserver"
