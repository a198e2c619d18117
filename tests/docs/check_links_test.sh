#!/bin/sh
# scripts/check-links.sh against a small tree of Markdown files whose good and
# broken links are known: it must name exactly the broken ones (by file and
# line) and fail, and pass the same tree once they are mended.
#   check_links_test.sh SOURCE_ROOT
set -eu
check="$1/scripts/check-links.sh"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/docs/images"
: >"$tree/docs/images/window.png"

cat >"$tree/docs/guide.md" <<'MD'
# Руководство диспетчера

## Установка на Windows

## Коды выхода: 0, 1, 2

## Пример

## Пример

## The `--export` command (in brief)
MD

# Each line: good links first, then a broken one where the line says so.
cat >"$tree/README.md" <<'MD'
# Project

## Build, run and test

[guide](docs/guide.md), [folder](docs/), ![window](docs/images/window.png "The window")
[install](docs/guide.md#установка-на-windows) [codes](docs/guide.md#коды-выхода-0-1-2)
[second](docs/guide.md#пример-1) [command](docs/guide.md#the---export-command-in-brief)
[here](#build-run-and-test) [site](https://example.org/missing.md) [mail](mailto:a@b.c)
[ref]: docs/guide.md#пример
`[in code](docs/missing.md)` is no link.

```sh
[also code](docs/missing.md)
```

BROKEN [missing](docs/missing.md)
BROKEN [no heading](docs/guide.md#удаление)
BROKEN [third](docs/guide.md#пример-2)
BROKEN [case](docs/guide.md#Пример) and [here](#nowhere)
BROKEN [image](docs/images/none.png)
[defined]: docs/none.md
MD

status=0
out="$(sh "$check" "$tree")" || status=$?
printf '%s\n' "$out"
if [ "$status" -ne 1 ]; then
    echo "FAIL: exit code $status with broken links, 1 expected" >&2
    exit 1
fi
got="$(printf '%s\n' "$out" | cut -d' ' -f1 | tr '\n' ' ')"
want="README.md:16: README.md:17: README.md:18: README.md:19: README.md:19: README.md:20: README.md:21: "
if [ "$got" != "$want" ]; then
    echo "FAIL: reported $got" >&2
    echo "      expected $want" >&2
    exit 1
fi

# Mended, the same tree passes.
sed -i -e '/^BROKEN /d' -e '/^\[defined\]/d' "$tree/README.md"
if ! sh "$check" "$tree"; then
    echo "FAIL: links reported broken in a tree without any" >&2
    exit 1
fi
echo "check-links: broken links found, good ones passed"
