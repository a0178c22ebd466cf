#!/usr/bin/env bash
# The Windows package as a user gets it: cpack makes the .zip, it is unpacked
# into a temporary folder, and the unpacked programs run under Wine. Checks
# what the package holds, that the unpacked schedconv.exe writes the expected
# hand-off files for both modes (through the end-to-end harness), and that the
# unpacked schedconv-inspect.exe prints what the Linux build prints.
#
# Usage: zip.sh <config>; the config (written by CMake) is the end-to-end
# harness's, with BUILD_DIR, CPACK, CMAKE, LINUX_INSPECT added.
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
for file in schedconv.exe schedconv-inspect.exe README.md registry.reg; do
  [ -f "$unzipped/$file" ] || fail "the package holds no $folder/$file"
done
[ "$(find "$work/unzipped" -type f | wc -l)" -eq 4 ] ||
  fail "the package holds more: $(cd "$work/unzipped" && find . -type f)"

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

[ "$failures" -eq 0 ]
