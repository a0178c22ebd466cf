# Shared by the scripts: the packages the project needs, installed when missing.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Builds and test runs take as many jobs as the machine has processors, unless
# CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL say otherwise; the
# presets name no number of their own, so that they take these.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

# ensure_packages PKG...: installs the Debian packages that are missing.
ensure_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing ${missing[*]}" >&2
  DEBIAN_FRONTEND=noninteractive apt-get update -q >/dev/null
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" >/dev/null
}

# The Kerberos packages give the SQL Server tests a private realm: FreeTDS logs
# in to their loopback server with integrated authentication. gcc, tcl and
# dpkg-dev make SQLite's amalgamation from Debian's source package (a host C
# compiler, tclsh, dpkg-source); libsqlite3-dev names its version and is the
# library of the build without it. lintian checks the .deb in the package test.
# strace and gdb watch the converter from outside: the faults strace injects,
# the sleeps of a lock wait, the character type at a connection and a launch.
# libacl1-dev gives the programs the POSIX access lists a replaced hand-off file
# keeps; acl's setfacl and getfacl set and read them in the tests.
BUILD_PACKAGES=(g++ gcc cmake make googletest libgtest-dev libgmock-dev unixodbc unixodbc-dev
  libsqliteodbc tdsodbc libsqlite3-dev sqlite3 time libcli11-dev libfmt-dev dpkg-dev tcl file
  krb5-kdc krb5-admin-server krb5-user strace gdb util-linux lintian libacl1-dev acl)
# The benchmark's peers and its timing: the sqlite3 shell, GNU time for the
# peak memory, and FreeTDS's freebcp (freetds-bin) beside the SQL Server path,
# whose loopback server gives tickets of the Kerberos realm. The suite runs the
# benchmark once, so the build needs them too.
BENCH_PACKAGES=(sqlite3 time libsqliteodbc unixodbc tdsodbc freetds-bin
  krb5-kdc krb5-admin-server krb5-user)
BUILD_PACKAGES+=("${BENCH_PACKAGES[@]}")
# The demo: what configuring the default build (its tests included), building
# the two programs with SQLite compiled in, and filling the demo's database
# take; none of the test suite's servers and tools.
DEMO_PACKAGES=(g++ gcc cmake make googletest libgtest-dev libgmock-dev unixodbc-dev
  libsqlite3-dev sqlite3 libcli11-dev libfmt-dev dpkg-dev tcl libacl1-dev)
# The Windows build: the cross compiler, Wine to run its tests, and a virtual
# display (Xvfb) for the test whose message boxes must stand open.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64 wine wine64 xvfb)
