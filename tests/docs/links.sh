#!/usr/bin/env bash
# check-links on a small set of pages: the links that lead where they say
# (across lines, to a repeated heading, to a heading with code and an
# apostrophe, within the page) pass; a link to a missing file, an anchor no
# heading gives and a page the README does not link to are each named with
# the file and the line, and nothing else is; links in code are not links.
#
# Usage: links.sh <check-links>
set -euo pipefail
check_links=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

mkdir -p "$work/pages/docs"
cat >"$work/pages/README.md" <<'PAGE'
# The front page

See [the
first page](docs/first.md#the-sch0000tmp-files-fields) and [its own
heading](#the-front-page).
A [missing page](docs/missing.md) and a
[missing heading](docs/first.md#nowhere).

    [in a code block](docs/nowhere.md)

Not a link: `[in a code span](docs/nowhere.md)`.
PAGE
cat >"$work/pages/docs/first.md" <<'PAGE'
# First

## The `sch0000.tmp` file's fields

[Back](../README.md), [the other one](unlinked.md#twice-1) and [down](#twice).

## Twice
PAGE
cat >"$work/pages/docs/unlinked.md" <<'PAGE'
# Unlinked

## Twice

## Twice
PAGE

code=0
"$check_links" "$work/pages" >"$work/out" 2>"$work/err" || code=$?
[ "$code" -eq 1 ] || fail "check-links ended with $code on broken pages"
expected="check-links: README.md:6: docs/missing.md: there is no docs/missing.md
check-links: README.md:7: docs/first.md#nowhere: docs/first.md has no heading whose anchor is #nowhere
check-links: docs/unlinked.md: README.md links to no such page
check-links: 3 broken in 3 pages"
[ "$(cat "$work/err")" = "$expected" ] ||
  fail "check-links named: $(cat "$work/err"), not: $expected"

# The same pages mended pass.
sed -i 's|docs/missing.md|docs/unlinked.md|; s|docs/first.md#nowhere|docs/first.md#twice|' "$work/pages/README.md"
"$check_links" "$work/pages" >"$work/out" 2>"$work/err" || fail "check-links failed on mended pages: $(cat "$work/err")"
[ "$(cat "$work/out")" = "check-links: the links of 3 pages lead where they say" ] ||
  fail "check-links printed: $(cat "$work/out")"

[ "$failures" -eq 0 ]
