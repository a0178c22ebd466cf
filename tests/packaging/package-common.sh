# Shared by the package tests (sourced): failures counted rather than ending
# the test at the first, a temporary folder removed at the end, and one package
# made by cpack.

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

work=$(mktemp -d "${TMPDIR:-/tmp}/schedconv-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

# make_package <cpack> <build folder> <generator> <extension>: makes the
# build's package below $work/out and prints its path.
make_package() {
  "$1" --config "$2/CPackConfig.cmake" -G "$3" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; exit 1; }
  local made=("$work"/out/*."$4")
  [ "${#made[@]}" -eq 1 ] || { echo "cpack made ${#made[@]} packages" >&2; exit 1; }
  printf '%s\n' "${made[0]}"
}
