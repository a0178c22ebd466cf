#!/usr/bin/env bash
# The Linux package as a user gets it: cpack makes the .deb, dpkg-deb unpacks
# it into a temporary folder (no installation), and the unpacked programs run
# on the demo project made from the package's examples. Checks what the package holds and declares, that the
# unpacked schedconv writes the expected hand-off files for both modes, and
# that the unpacked schedconv-inspect reads them and checks the project; and
# that lintian, Debian's package checker, finds neither error nor warning; that
# it holds the README and the user's pages compressed, and every page the
# manual pages name.
#
# Usage: deb.sh <build folder> <source folder> <cpack> "<user's pages>"
set -euo pipefail
build=$1
source_dir=$2
cpack=$3
read -r -a user_pages <<<"$4"

# shellcheck source=package-common.sh
source "$(dirname "${BASH_SOURCE[0]}")/package-common.sh"
deb=$(make_package "$cpack" "$build" DEB deb)

# --- What the package holds and declares ---------------------------------------

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
doc=./usr/share/doc/schedconv
examples=$doc/examples
[ "${#user_pages[@]}" -ge 5 ] || fail "no user's pages given: ${user_pages[*]}"
pages=()
for page in "${user_pages[@]}"; do pages+=("$doc/docs/$page.md.gz"); done
for file in ./usr/bin/schedconv ./usr/bin/schedconv-inspect $doc/README.md.gz "${pages[@]}" \
  $examples/registry.reg $examples/schema.sql $examples/demo/estimate.sql \
  $examples/demo/sch0000.tmp $examples/demo/sch0001.tmp ./usr/share/doc/schedconv/copyright \
  ./usr/share/doc/schedconv/changelog.gz ./usr/share/man/man1/schedconv.1.gz \
  ./usr/share/man/man1/schedconv-inspect.1.gz; do
  grep -qxF "$file" <<<"$contents" || fail "the package holds no $file"
done
depends=$(dpkg-deb -f "$deb" Depends)
suggests=$(dpkg-deb -f "$deb" Suggests)
grep -q 'libsqliteodbc' <<<"$suggests" || fail "Suggests lacks the SQLite ODBC driver: $suggests"
grep -q 'tdsodbc' <<<"$suggests" || fail "Suggests lacks FreeTDS: $suggests"

# The package as Debian checks it: lintian finds no error and no warning.
if ! lintian --fail-on error,warning "$deb" >"$work/lintian.txt" 2>&1; then
  fail "lintian: $(grep -v 'running with root privileges' "$work/lintian.txt")"
fi
grep -E '^[EW]: ' "$work/lintian.txt" && fail "lintian reported the lines above"

dpkg-deb -x "$deb" "$work/root"
# The changelog names the package's own version; the manual pages read
# without a warning.
version=$(dpkg-deb -f "$deb" Version)
[ "$(zcat "$work/root/usr/share/doc/schedconv/changelog.gz" | head -1)" = \
  "schedconv ($version) unstable; urgency=medium" ] || fail "the changelog's first line names another version"
for page in schedconv schedconv-inspect; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$work/root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "the manual page of $page: $warnings"
  zcat "$work/root/usr/share/man/man1/$page.1.gz" | grep -qF "\"schedconv $version\"" ||
    fail "the manual page of $page names no version $version"
done
# The README and the pages as the source has them, compressed as Debian asks
# (gzip -9, no name or time stamp in the header: the header's flags byte and
# time stamp are zero), and only the user's pages of docs/.
for file in README.md "${user_pages[@]/#/docs/}"; do
  [ "$file" = README.md ] || file=$file.md
  packed="$work/root/usr/share/doc/schedconv/$file.gz"
  cmp -s <(zcat "$packed") "$source_dir/$file" || fail "$file.gz is not the source's $file"
  [ "$(head -c 8 "$packed" | od -An -tx1 | tr -d ' ')" = 1f8b080000000000 ] ||
    fail "$file.gz has a name or a time stamp in its header"
done
shipped=$(cd "$work/root/usr/share/doc/schedconv/docs" && ls | LC_ALL=C sort)
[ "$shipped" = "$(printf '%s.md.gz\n' "${user_pages[@]}" | LC_ALL=C sort)" ] ||
  fail "the package's docs/ holds: $shipped"
# Every page the manual pages name is in the package.
for page in schedconv schedconv-inspect; do
  for named in $(zcat "$work/root/usr/share/man/man1/$page.1.gz" |
    grep -o '/usr/share/doc/schedconv/[A-Za-z./-]*[a-z]\|^\.B [A-Za-z/-]*\.md\.gz' | sed 's/^\.B /\/usr\/share\/doc\/schedconv\//'); do
    [ -e "$work/root$named" ] || fail "the manual page of $page names $named, which the package lacks"
  done
done
# Every library the programs link comes from a package the .deb depends on.
depended=$(tr ',|' '\n\n' <<<"$depends" | awk '{print $1}')
for program in "$work/root/usr/bin/schedconv" "$work/root/usr/bin/schedconv-inspect"; do
  for library in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(ldd "$program" | awk -v lib="$library" '$1 == lib {print $3}')
    owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null || dpkg -S "$path" 2>/dev/null || true)
    owner=${owner%%:*}
    [ -n "$owner" ] || { fail "$(basename "$program") links $library, of no package"; continue; }
    grep -qxF "$owner" <<<"$depended" ||
      fail "$(basename "$program") links $library of $owner, which Depends lacks: $depends"
  done
done
grep -q 'libodbc' <<<"$depends" || fail "Depends lacks the ODBC driver manager: $depends"
grep -q 'libacl1' <<<"$depends" || fail "Depends lacks the access list library: $depends"

# --- The unpacked programs on the demo project -------------------------------------

# No ODBC driver registered: the embedded database needs none.
: >"$work/odbcinst.ini"
: >"$work/odbc.ini"
export ODBCSYSINI="$work" ODBCINSTINI=odbcinst.ini ODBCINI="$work/odbc.ini"
mkdir -p "$work/install"
printf '#!/bin/sh\nexit 0\n' >"$work/install/span"
chmod +x "$work/install/span"
printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\OrvikTech\\Orvik Tolvex Products\\ZQP]\r\n"SourceDir"="%s"\r\n' \
  "$work/install" >"$work/registry.reg"
export SCHEDCONV_REGISTRY="$work/registry.reg"

# new_project <folder>: the demo project made from the package's examples,
# as the README's first hand-off makes it.
new_project() {
  local shipped="$work/root/usr/share/doc/schedconv/examples"
  mkdir -p "$1"
  sqlite3 "$1/REPORTS.sqlite" ".read $shipped/schema.sql" ".read $shipped/demo/estimate.sql"
  cp "$shipped/demo/sch0000.tmp" "$shipped/demo/sch0001.tmp" "$1/"
}

same_file() {  # same_file <expected> <actual>
  cmp -s "$1" "$2" || fail "$2 differs from $1"
}

inspect="$work/root/usr/bin/schedconv-inspect"
for mode in 0 1; do
  project="$work/Estimates/Projects/Mode $mode"
  new_project "$project"
  "$work/root/usr/bin/schedconv" "$mode,\"$project\"" </dev/null >"$work/out.txt" 2>&1 ||
    fail "schedconv ended with $?"
  [ ! -s "$work/out.txt" ] || fail "schedconv showed: $(cat "$work/out.txt")"
  same_file "$source_dir/tests/e2e/expected/mode$mode/Reports.sum" "$project/Reports.sum"
  same_file "$source_dir/tests/e2e/expected/mode$mode/PRJ1.ZUN" "$project/PRJ1.ZUN"
  same_file "$project/Reports.sum" "$project/PRJ1.sum"

  "$inspect" check "$project" >"$work/check.txt" 2>&1 || fail "check of a good project: $(cat "$work/check.txt")"
  ! grep -qvE '^ok ' "$work/check.txt" || fail "check found more than ok: $(grep -vE '^ok ' "$work/check.txt")"
  records=$(wc -l <"$source_dir/tests/e2e/expected/mode$mode/Reports.sum")
  "$inspect" summary "$project/PRJ1.sum" >"$work/summary.txt" || fail "summary ended with $?"
  [ "$(wc -l <"$work/summary.txt")" -eq $((records + 1)) ] ||
    fail "summary showed $(wc -l <"$work/summary.txt") lines for $records records"
  "$inspect" header "$project/PRJ1.ZUN" >"$work/header.txt" || fail "header ended with $?"
  grep -q '^line 3  calendar record  ok' "$work/header.txt" || fail "header: $(cat "$work/header.txt")"
done

# The example registry file is one the programs read.
SCHEDCONV_REGISTRY="$work/root/usr/share/doc/schedconv/examples/registry.reg" \
  "$inspect" check "$project" >"$work/example.txt" 2>&1 || true
grep -qxF 'ok      registry: SourceDir = /opt/estimating (from the registry file '"$work"'/root/usr/share/doc/schedconv/examples/registry.reg (named by SCHEDCONV_REGISTRY), the 64-bit view of HKEY_LOCAL_MACHINE)' \
  "$work/example.txt" || fail "the example registry file: $(grep registry "$work/example.txt")"

[ "$failures" -eq 0 ]
