#!/bin/sh
# How much work each turn of the main thread's event loop does during an
# export run, in instructions: bench_export (one iteration, a small fleet by
# default) under callgrind, counting only inside the event loop of the window
# run (and of its idle control) and writing a count after every dispatch of
# the loop. A count of instructions does not
# depend on what else the machine does, so it shows the longest stretch the
# main thread is kept from its events even where a loaded or virtual machine
# makes wall-clock gaps that are not the program's own.
#
#   tests/bench/loop_iterations.sh [bench_export options]   (default --fleet=2x5 --points=360)
#
# Prints the number of loop turns and the five heaviest, each with the
# program's own functions that did most of it. Needs valgrind.
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
bench="${TRASSANT_BUILD_DIR:-$here/build/default}/bin/bench_export"
[ -x "$bench" ] || { echo "loop_iterations: no $bench (build the default preset)" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "loop_iterations: valgrind is not installed" >&2; exit 2; }
[ $# -gt 0 ] || set -- --fleet=2x5 --points=360

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} valgrind --tool=callgrind \
    --collect-atstart=no --toggle-collect='QEventLoop::exec*' \
    --dump-after=g_main_context_dispatch --dump-instr=no \
    --callgrind-out-file="$out/turn" "$bench" "$@" --benchmark_min_time=0.01 \
    >"$out/log" 2>&1 || { tail -20 "$out/log" >&2; exit 1; }

# One file per loop turn (and one at the end); its summary is what the
# main thread did since the one before.
for f in "$out"/turn.*; do
    printf '%s %s\n' "$(sed -n 's/^summary: //p' "$f" | head -1)" "$f"
done | sort -n >"$out/sorted"
awk '$1 > 0 { n++; if ($1 > 1e6) m1++; if ($1 > 5e6) m5++; if ($1 > 2e7) m20++ }
     END { printf "loop turns with work: %d; over 1M instructions: %d, over 5M: %d, over 20M: %d\n",
                  n, m1, m5, m20 }' "$out/sorted"
echo "heaviest turns (instructions; the program's own functions, inclusive):"
tail -5 "$out/sorted" | sort -rn | while read -r count file; do
    printf '%12s\n' "$count"
    callgrind_annotate --inclusive=yes "$file" 2>/dev/null |
        grep -E "^ *[0-9,]+ .*$here/(app|export|selection|platform)/" | head -4 |
        sed -E "s|$here/||; s/^ */      /" | cut -c1-150
done
