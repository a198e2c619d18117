#!/bin/sh
# Checks the relative links of README.md and of every Markdown file under docs/:
# each must lead to a file or folder that exists, and an anchor ("#...") into a
# Markdown file must name one of its headings, made into an anchor as the code
# host does it (lower case, punctuation dropped, each blank a hyphen, a repeated
# heading numbered -1, -2 ...). Links in code (fenced blocks, `spans`) and to
# other sites (http:, https:, mailto:) are not followed.
#
#   scripts/check-links.sh [ROOT]
#
# Prints every broken link as FILE:LINE: TARGET (what is wrong) and exits 1
# when there is one; 0 when every link leads somewhere.
set -eu
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
# Letters beyond ASCII (Cyrillic headings) are lowered and kept only in a UTF-8
# locale; C.UTF-8 is always there on Debian.
export LC_ALL=C.UTF-8
cd "$root"

# FILE LINE TARGET, a line per link, tab-separated.
links() {
    awk '
    function target(t) {
        sub(/^[ \t]*</, "", t); sub(/>[ \t]*$/, "", t)
        sub(/[ \t].*$/, "", t) # a title after the target
        return t
    }
    FNR == 1 { fence = "" }
    {
        line = $0
        if (match(line, /^ ? ? ?(```|~~~)/)) {
            mark = substr(line, RSTART + RLENGTH - 3, 3)
            if (fence == "") fence = mark; else if (fence == mark) fence = ""
            next
        }
        if (fence != "") next
        gsub(/`[^`]*`/, "", line)
        if (match(line, /^ ? ? ?\[[^]]+\]:[ \t]+/)) {
            print FILENAME "\t" FNR "\t" target(substr(line, RSTART + RLENGTH))
            next
        }
        while (match(line, /\]\([^)]*\)/)) {
            print FILENAME "\t" FNR "\t" target(substr(line, RSTART + 2, RLENGTH - 3))
            line = substr(line, RSTART + RLENGTH)
        }
    }' "$@"
}

# The anchors of a Markdown file's headings, one a line.
anchors() {
    awk '
    /^ ? ? ?(```|~~~)/ { inside = !inside; next }
    !inside && /^ ? ? ?#+([ \t]|$)/ {
        sub(/^ *#+[ \t]*/, ""); sub(/[ \t]+#+[ \t]*$/, ""); sub(/[ \t]+$/, "")
        print
    }' "$1" |
        sed -e 's/\[\([^]]*\)\]([^)]*)/\1/g' -e 's/.*/\L&/' -e 's/[^[:alnum:] _-]//g' -e 's/ /-/g' |
        awk '{ n = seen[$0]++; print (n ? $0 "-" n : $0) }'
}

files="README.md"
if [ -d docs ]; then
    files="$files $(find docs -name '*.md' | LC_ALL=C sort | tr '\n' ' ')"
fi

broken=0
tab="$(printf '\t')"
list="$(mktemp)"
trap 'rm -f "$list"' EXIT
# shellcheck disable=SC2086 # the file names hold no blanks
links $files >"$list"
while IFS="$tab" read -r file line link; do
    case "$link" in
    '' | *://* | mailto:*) continue ;;
    esac
    path="${link%%#*}"
    anchor=
    case "$link" in *'#'*) anchor="${link#*#}" ;; esac
    if [ -z "$path" ]; then
        target="$file"
    else
        target="$(dirname "$file")/$path"
    fi
    if [ ! -e "$target" ]; then
        printf '%s:%s: %s (нет файла %s)\n' "$file" "$line" "$link" "$target"
        broken=1
        continue
    fi
    if [ -n "$anchor" ]; then
        case "$target" in
        *.md)
            if ! anchors "$target" | grep -qxF -- "$anchor"; then
                printf '%s:%s: %s (нет заголовка #%s в %s)\n' "$file" "$line" "$link" "$anchor" "$target"
                broken=1
            fi
            ;;
        esac
    fi
done <"$list"
exit "$broken"
