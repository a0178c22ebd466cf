#!/usr/bin/env bash
# The Windows package as a user gets it: cpack makes the .zip, it is unpacked
# into a temporary folder, and the unpacked programs run under Wine. Checks
# what the package holds, that the unpacked schedconv.exe writes the expected
# hand-off files for both modes (through the end-to-end harness), and that the
# unpacked schedconv-inspect.exe prints what the Linux build prints; that the
# quick start is the Windows page and the pages of docs the source's, with CR
# LF, that the quick start names every registry value, that the registry files are as the
# registry editor exports them, and that importing them after editing their
# marked paths lets the converter hand off the demo project made from the
# package's examples.
#
# Usage: zip.sh <config>; the config (written by CMake) is the end-to-end
# harness's, with BUILD_DIR, CPACK, CMAKE, LINUX_INSPECT, USER_PAGES added.
set -euo pipefail
config=$1
# shellcheck source=/dev/null
source "$config"

# shellcheck source=../packaging/package-common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../packaging/package-common.sh"
zip=$(make_package "$CPACK" "$BUILD_DIR" ZIP zip)
mkdir -p "$work/unzipped"
(cd "$work/unzipped" && "$CMAKE" -E tar xf "$zip")
folder=$(basename "$zip" .zip)
unzipped="$work/unzipped/$folder"
# Everything the package holds, and nothing more.
read -r -a user_pages <<<"$USER_PAGES"
[ "${#user_pages[@]}" -ge 5 ] || fail "no user's pages given: $USER_PAGES"
expected_files=$({
  printf '%s\n' QUICKSTART.txt examples/demo/estimate.sql examples/demo/sch0000.tmp \
    examples/demo/sch0001.tmp examples/schema.sql schedconv-inspect.exe schedconv-machine.reg \
    schedconv-user.reg schedconv.exe
  printf 'docs/%s.md\n' "${user_pages[@]}"
} | LC_ALL=C sort)
held=$(cd "$unzipped" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$held" = "$expected_files" ] || fail "the package holds: $held"
[ "$(find "$work/unzipped" -mindepth 1 -maxdepth 1)" = "$unzipped" ] ||
  fail "the package holds more than its folder: $(cd "$work/unzipped" && ls)"

# crlf_only <file>: every line ends in CR LF, the last one too.
crlf_only() {
  [ "$(grep -c $'\r$' "$1")" = "$(wc -l <"$1")" ] && [ "$(tail -c 1 "$1" | od -An -c | tr -d ' ')" = '\n' ]
}

# The pages as the source has them, given CR LF: the quick start is the
# Windows page, its links to the other pages led into the folder docs.
quick="$unzipped/QUICKSTART.txt"
crlf_only "$quick" || fail "QUICKSTART.txt has a line without CR LF"
tr -d '\r' <"$quick" >"$work/quick.txt"
sed 's/](\([a-z-]*\.md\)/](docs\/\1/g' "$SOURCE_DIR/docs/windows.md" >"$work/windows.md"
cmp -s "$work/quick.txt" "$work/windows.md" ||
  fail "QUICKSTART.txt is not docs/windows.md: $(diff "$work/windows.md" "$work/quick.txt" | head -5)"
grep -qF '](docs/troubleshooting.md)' "$work/quick.txt" || fail "the quick start links no page in docs"
for page in "${user_pages[@]}"; do
  crlf_only "$unzipped/docs/$page.md" || fail "docs/$page.md has a line without CR LF"
  cmp -s <(tr -d '\r' <"$unzipped/docs/$page.md") "$SOURCE_DIR/docs/$page.md" ||
    fail "docs/$page.md is not the source's"
done

# The quick start: every registry value of the usage under its key, and the
# two registry files it says who imports.
"$LINUX_SCHEDCONV" --help |
  awk '/^Registry values$/ { on = 1; next } on && !/^  / { exit }
       on && /^  HKEY_/ { sub(/^  /, ""); print "Key   " $0; next }
       on && /^    [^ ]/ { sub(/^    /, ""); sub(/  .*/, ""); print "Value " $0 }' >"$work/values.txt"
[ "$(wc -l <"$work/values.txt")" -ge 8 ] || fail "the usage lists no registry values: $(cat "$work/values.txt")"
# Each key and value line, in the usage's order, on a line of the quick start.
grep -xF -f "$work/values.txt" <(sed 's/^ *//' "$work/quick.txt") | awk '!seen[$0]++' >"$work/found.txt"
cmp -s "$work/values.txt" "$work/found.txt" ||
  fail "the quick start lacks, or has out of order: $(diff "$work/values.txt" "$work/found.txt")"
for part in "An administrator edits the path marked EDIT" "reg import schedconv-machine.reg" \
  "Each user who starts the host edits the value marked EDIT" "reg import schedconv-user.reg"; do
  grep -qF "$part" "$work/quick.txt" || fail "the quick start lacks: $part"
done

# The registry files as the registry editor exports them: UTF-16LE with its
# byte order mark, "Windows Registry Editor Version 5.00", CR LF; the
# machine-wide keys in one, the user's in the other.
for which in machine user; do
  reg="$unzipped/schedconv-$which.reg"
  [ "$(head -c 2 "$reg" | od -An -tx1 | tr -d ' ')" = fffe ] || fail "$reg has no UTF-16LE byte order mark"
  iconv -f UTF-16LE -t UTF-8 "$reg" | sed '1s/^\xEF\xBB\xBF//' >"$work/$which.reg" ||
    fail "$reg is not UTF-16LE"
  crlf_only "$work/$which.reg" || fail "$reg has a line without CR LF"
  [ "$(head -1 "$work/$which.reg")" = $'Windows Registry Editor Version 5.00\r' ] ||
    fail "$reg begins with: $(head -1 "$work/$which.reg")"
  grep -q '^; EDIT: ' "$work/$which.reg" || fail "$reg marks no value to edit"
done
root_of() { sed -n 's/^;\{0,1\}\[\(HKEY_[A-Z_]*\)\\.*/\1/p' "$1" | sort -u; }
[ "$(root_of "$work/machine.reg")" = HKEY_LOCAL_MACHINE ] || fail "schedconv-machine.reg holds other keys"
[ "$(root_of "$work/user.reg")" = HKEY_CURRENT_USER ] || fail "schedconv-user.reg holds other keys"

# The unpacked converter through the end-to-end harness.
sed "s|^SCHEDCONV_EXE=.*|SCHEDCONV_EXE='$unzipped/schedconv.exe'|" "$config" >"$work/config.sh"
for mode in 0 1; do
  bash "$(dirname "${BASH_SOURCE[0]}")/e2e.sh" "$work/config.sh" "complete-mode$mode" ||
    fail "the unpacked schedconv.exe, mode $mode"
done

# The unpacked reader prints what the Linux build prints.
win_path() {
  local path=${1//\//\\}
  printf 'Z:%s' "$path"
}
for command in summary header totals; do
  file="$EXPECTED_DIR/mode0/Reports.sum"
  [ "$command" != header ] || file="$EXPECTED_DIR/mode0/PRJ1.ZUN"
  "$LINUX_INSPECT" "$command" "$file" >"$work/linux.txt"
  "$WINE_RUN" "$unzipped/schedconv-inspect.exe" "$command" "$(win_path "$file")" 2>"$work/wine.err" |
    tr -d '\r' >"$work/windows.txt" || fail "schedconv-inspect.exe $command: $(cat "$work/wine.err")"
  cmp -s "$work/linux.txt" "$work/windows.txt" ||
    fail "schedconv-inspect.exe $command differs: $(diff "$work/linux.txt" "$work/windows.txt" | head -5)"
done

# The quick start followed under Wine: the registry files imported after
# the marked path was edited (the value after "; EDIT:"), and the demo
# project made from the package's examples handed off by the unpacked
# converter, started as the host starts it.
readonly SOURCE_KEY='HKLM\Software\OrvikTech\Orvik Tolvex Products\ZQP'
readonly SERVER_KEY='HKCU\Software\OrvikTech\Orvik Tolvex Products\40.0\Tabulor\InstallDir'
install="$work/Orvik Tolvex/ZQP"
mkdir -p "$install"
cp "$SPAN_EXE" "$install/span.exe"
for view in 64 32; do
  "$WINE_RUN" reg delete "$SOURCE_KEY" /v SourceDir /f "/reg:$view" >/dev/null 2>&1 || true
done
# edit_marked <file> <value>: the value of the line after each "; EDIT:"
# line that is not commented out, in the registry file's escaping.
edit_marked() {
  # The value from the environment: awk would read escapes in it otherwise.
  VALUE=${2//\\/\\\\} awk '
    marked && /^"/ { $0 = substr($0, 1, index($0, "\"=\"") + 2) ENVIRON["VALUE"] "\"\r" }
    { marked = /^; EDIT: /; print }' "$work/$1.reg" >"$work/$1-edited.reg"
  ! cmp -s "$work/$1.reg" "$work/$1-edited.reg" || fail "nothing to edit in $1.reg"
  [ "$(diff "$work/$1.reg" "$work/$1-edited.reg" | grep -c '^>')" -eq 1 ] ||
    fail "editing $1.reg changed more than its marked value"
  # Saved as the registry editor saves it.
  { printf '\xEF\xBB\xBF'; cat "$work/$1-edited.reg"; } | iconv -f UTF-8 -t UTF-16LE \
    >"$work/schedconv-$1.reg"
}
edit_marked machine "$(win_path "$install")"
# The user's marked value is the SQL Server, which the demo's own database
# does not need: that file is imported as it comes.
cp "$unzipped/schedconv-user.reg" "$work/schedconv-user.reg"
for which in machine user; do
  "$WINE_RUN" reg import "$(win_path "$work/schedconv-$which.reg")" >/dev/null 2>&1 ||
    fail "reg import schedconv-$which.reg failed"
done
"$WINE_RUN" reg query "$SERVER_KEY" /v 'SQL Server Database Info' 2>/dev/null | tr -d '\r' |
  grep -q 'REG_SZ *ESTSERVER\\SQLEXPRESS$' || fail "the user's file did not set the server name"

demo="$work/Est/Projects/Demo"
mkdir -p "$demo"
"$SQLITE3" "$demo/REPORTS.sqlite" ".read $unzipped/examples/schema.sql" \
  ".read $unzipped/examples/demo/estimate.sql"
cp "$unzipped/examples/demo/sch0000.tmp" "$unzipped/examples/demo/sch0001.tmp" "$demo/"
(cd "$work" && SCHEDCONV_UNATTENDED=1 SCHEDCONV_ARGUMENT_TEXT="0,\"$(win_path "$demo")\"" \
  "$WINE_RUN" "$HOST_LAUNCHER" "$(win_path "$unzipped/schedconv.exe")") 2>"$work/demo.err" ||
  fail "the demo's hand-off ended with $?"
[ ! -s "$work/demo.err" ] || fail "the demo's hand-off showed: $(tr -d '\r' <"$work/demo.err")"
for file in Reports.sum PRJ1.ZUN; do
  cmp -s "$EXPECTED_DIR/mode0/$file" "$demo/$file" || fail "the demo's $file differs from the expected one"
done
cmp -s "$demo/Reports.sum" "$demo/PRJ1.sum" || fail "the demo's PRJ1.sum differs from Reports.sum"
[ "$(sed -n 3p "$install/span-record.txt" 2>/dev/null)" = "$(win_path "$demo")\\PRJ1" ] ||
  fail "span.exe was not started with the demo's target: $(cat "$install/span-record.txt" 2>&1)"
"$WINE_RUN" reg delete "$SERVER_KEY" /v 'SQL Server Database Info' /f >/dev/null 2>&1 || true

[ "$failures" -eq 0 ]
