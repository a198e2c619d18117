#!/bin/sh
# The Wine side of the Windows tests (cmake/WineTests.cmake runs it as ctest's
# fixture): "up" makes the build's own prefix when it has none and keeps one
# wineserver with Wine's services running for the whole ctest run; "down" ends
# them. WINEPREFIX and the loader come from the test's environment.
#
# Everything Wine starts here writes to a log file or /dev/null, never to the
# output ctest reads: a service started with ctest's pipe as its output keeps
# that pipe open after the tests are over, and ctest waits for it to close.
set -u
wine=${TRASSANT_WINE:-$(dirname "$0")/wine.sh}
wineserver=${TRASSANT_WINESERVER:-/usr/lib/wine/wineserver}
# null: windows made but drawn nowhere (the tests' prefix); x11: drawn on DISPLAY.
graphics=${TRASSANT_WINE_GRAPHICS:-null}
: "${WINEPREFIX:?WINEPREFIX must name the prefix of the tests}"

case ${1:-} in
up)
    if ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf-\?8'; then
        echo "The locale ru_RU.UTF-8 is not generated; the tests read Wine's texts in Russian." >&2
        echo "Generate it with scripts/install-deps.sh (or locale-gen)." >&2
        exit 1
    fi
    log=$WINEPREFIX.log
    # Two runs in the same build folder make the prefix once.
    exec 9>"$WINEPREFIX.lock"
    flock 9
    # The mark names the prefix's settings; a prefix made with other ones
    # is made again.
    mark=$WINEPREFIX/.trassant-ready-2-$graphics
    if [ ! -f "$mark" ]; then
        # A prefix without the mark was cut short (a run stopped while Wine
        # set it up): start it again rather than test in half of one.
        rm -rf "$WINEPREFIX"
        mkdir -p "$WINEPREFIX"
        echo "Making the Wine prefix $WINEPREFIX (log: $log)"
        if ! "$wine" wineboot --init >"$log" 2>&1 </dev/null; then
            echo "wineboot failed; see $log" >&2
            exit 1
        fi
        if [ "$graphics" = x11 ]; then
            # A prefix whose windows are drawn, on the X server of DISPLAY:
            # Wine's own fonts (Tahoma, Marlett for the caption buttons) in
            # the system's font folder, where Wine looks for them, and the
            # frames drawn by Wine, as no window manager runs under Xvfb.
            mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
            cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>>"$log"
            "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f \
                >>"$log" 2>&1 </dev/null
        else
            # Windows are made (a message box, the host's hidden window) but
            # drawn nowhere: the tests need no X server, and one that happens
            # to be there is left alone.
            "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f \
                >>"$log" 2>&1 </dev/null
        fi
        # A program that crashes is ended with a backtrace on its error
        # output, not held by a crash dialog nobody sees.
        "$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
            >>"$log" 2>&1 </dev/null
        # Wine finishes setting the prefix up after wineboot returns.
        "$wineserver" -w >>"$log" 2>&1 </dev/null
        touch "$mark"
    fi
    # The lock is let go before the server starts: a server that inherited it
    # would hold it for as long as it runs, and the next run's "up" would wait
    # for it.
    exec 9>&-
    # The server outlives each test, so a test costs no Wine start-up; it
    # ends itself a while after the last program when a run is stopped
    # before "down".
    "$wineserver" -p600 >/dev/null 2>&1 </dev/null
    "$wine" wineboot >/dev/null 2>&1 </dev/null
    ;;
down)
    "$wineserver" -k >/dev/null 2>&1 </dev/null
    exit 0
    ;;
*)
    echo "usage: $0 up|down" >&2
    exit 2
    ;;
esac
