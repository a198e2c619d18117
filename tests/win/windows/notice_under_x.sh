#!/bin/sh
# The notice's test in the prefix that draws (BUILD/wine-x11, the window
# tests' own), on an X server of its own, where Wine has a notification area.
#
#   notice_under_x.sh BUILD
set -u
build=$1
root=$(cd "$(dirname "$0")/../../.." && pwd)
for tool in xvfb-run Xvfb xauth; do
    command -v "$tool" >/dev/null || {
        echo "The notice's test needs $tool (scripts/install-deps.sh installs it)." >&2
        exit 1
    }
done
export WINEPREFIX="$build/wine-x11" TRASSANT_WINE_GRAPHICS=x11 TRASSANT_EXPECT_TRAY=1
wine=${TRASSANT_WINE:-$root/cmake/wine.sh}
wineserver=${TRASSANT_WINESERVER:-/usr/lib/wine/wineserver}
# A server left by a run that was stopped would still draw on that run's display.
"$wineserver" -k >/dev/null 2>&1 </dev/null
xvfb-run -a -s "-screen 0 1024x768x24" sh -c '
    sh "$1/cmake/wine-prefix.sh" up || exit 1
    "$2" "$3/bin/win_notice_test.exe" --gtest_filter="SystemNotice.*"
    code=$?
    sh "$1/cmake/wine-prefix.sh" down
    exit $code
' notice_under_x "$root" "$wine" "$build"
