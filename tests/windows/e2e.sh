#!/usr/bin/env bash
# Complete hand-offs of schedconv.exe under Wine on real project folders, and
# the early ends that can be told from what the run leaves on disk.
#
# Usage: e2e.sh <config> <case>. The config (written by CMake) names the
# programs and places: SCHEDCONV_EXE, INSPECT_EXE, SPAN_EXE, HOST_LAUNCHER, FILE_HOLDER,
# WINE_RUN, WINESERVER, SQLITE3, HOST_SQLITE_ODBC, HOST_FREETDS_ODBC, ODBC_DIR
# (the build's driver registration), SOURCE_DIR, EXPECTED_DIR, LINUX_SCHEDCONV
# and TDS_SESSION.
#
# How the parts meet:
# - schedconv.exe is started through host-launcher.exe with the command line
#   the host composes ("<program>" <mode>,"<project>"), since Wine's own
#   launcher would re-quote an argument holding double quotes.
# - The installation directory is the registry value SourceDir, set with
#   `wine reg add` in the build's Wine prefix; it holds the recording
#   scheduler span.exe, which writes span-record.txt (command line, number of
#   arguments, each argument) and copies what it found into seen/.
# - schedconv.exe opens the project database REPORTS.sqlite with the SQLite
#   library compiled into it, through Windows' own file functions, as it does
#   on Windows.
# - One case reaches it through the SQLite ODBC driver instead, as the
#   setting SCHEDCONV_EMBEDDED_ENGINE=odbc asks: Wine's odbc32 hands the calls
#   to the host's unixODBC and its SQLite driver. That driver receives the
#   Windows form of the path (Z:\...\REPORTS.sqlite) and opens it relative
#   to the process's current directory, where no such name exists on the
#   host; for that case only, the harness runs schedconv.exe in a directory
#   of its own holding a symbolic link of exactly that name to the project's
#   database.
# - The SQL Server cases run the Linux build's tds_loopback_session (TDS_SESSION),
#   which starts the loopback TDS server of tests/sqlserver, gives the private
#   Kerberos realm's ticket for its port and starts this script again with the
#   server in the environment (SCHEDCONV_TDS_SERVER, SCHEDCONV_TDS_RECORD). The
#   registry value "SQL Server Database Info" names that server; schedconv.exe's
#   wide ODBC calls go through Wine's odbc32 to the host's unixODBC, which
#   loads FreeTDS registered as "SQL Server Native Client 11.0" in the
#   build's private odbcinst.ini. FreeTDS's integrated login finds the ticket
#   through KRB5_CONFIG and KRB5CCNAME, which Wine leaves in the process's
#   environment. The server records what reached it, its UTF-16 as UTF-8.
# - The complete runs must give the same bytes as the Linux build: the files
#   the Linux end-to-end tests keep under tests/e2e/expected/, or, where those
#   are missing, the output of the Linux binary on the same project.
set -euo pipefail

config=$1
case_name=$2
# shellcheck source=/dev/null
source "$config"

readonly SOURCE_KEY='HKLM\Software\OrvikTech\Orvik Tolvex Products\ZQP'
readonly SERVER_KEY='HKCU\Software\OrvikTech\Orvik Tolvex Products\40.0\Tabulor\InstallDir'
failures=0

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# The Windows form of a host path: Wine's drive Z: is the host's root.
win_path() {
  local path=${1//\//\\}
  printf 'Z:%s' "$path"
}

# --- The project --------------------------------------------------------------

root=$(mktemp -d "${TMPDIR:-/tmp}/schedconv-win-e2e.XXXXXX")
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    WINEPREFIX="$DISPLAY_PREFIX" "$WINESERVER" -k 2>/dev/null || true
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$root"
}
trap cleanup EXIT
install="$root/install"
rundir="$root/run"
mkdir -p "$install" "$rundir"
cp "$SPAN_EXE" "$install/span.exe"

project=""
# new_project <path below the root> [estimate]: the demo estimate (or the
# fixture named), settings and areas.
new_project() {
  project="$root/$1"
  local estimate=${2:-$SOURCE_DIR/demo/estimate.sql}
  mkdir -p "$project"
  "$SQLITE3" "$project/REPORTS.sqlite" <"$SOURCE_DIR/tests/fixtures/estimate_schema.sql"
  "$SQLITE3" "$project/REPORTS.sqlite" <"$estimate"
  cp "$SOURCE_DIR/demo/sch0000.tmp" "$project/sch0000.tmp"
  printf '  1\r\n  3\r\n' >"$project/sch0001.tmp"
}

# The name under which the host's SQLite ODBC driver looks for the database.
link_for_the_odbc_driver() {
  ln -s "$project/REPORTS.sqlite" "$rundir/$(win_path "$project")\\REPORTS.sqlite"
}

# set_source_dir [folder [view]]: SourceDir names the folder (the
# installation folder by default) in the view given (64, as this 64-bit
# program sees the registry by default, or 32, as a 32-bit installer writes
# it, below WOW6432Node).
set_source_dir() {
  local folder=${1:-$install} view=${2:-64}
  "$WINE_RUN" reg add "$SOURCE_KEY" /v SourceDir /t REG_SZ /d "$(win_path "$folder")" /f \
    "/reg:$view" >/dev/null
}

# No SourceDir in either view.
remove_source_dir() {
  local view
  for view in 64 32; do
    "$WINE_RUN" reg add "$SOURCE_KEY" /f "/reg:$view" >/dev/null
    "$WINE_RUN" reg delete "$SOURCE_KEY" /v SourceDir /f "/reg:$view" >/dev/null 2>&1 || true
  done
}

# run_schedconv <mode>: one start as the host makes it; its exit code must be 0.
# Without a display a message box returns at once, and Wine reports, once per
# process, that the program tried to open a window; that report, kept from the
# run's standard error, tells whether the run showed a notice (not its text).
run_schedconv() {
  local code=0
  (cd "$rundir" &&
    SCHEDCONV_WINEDEBUG=-all,err+winediag SCHEDCONV_ARGUMENT_TEXT="$1,\"$(win_path "$project")\"" \
      "$WINE_RUN" "$HOST_LAUNCHER" "$(win_path "$SCHEDCONV_EXE")") 2>"$root/stderr" || code=$?
  [ "$code" -eq 0 ] || fail "schedconv.exe ended with exit code $code"
}

# A virtual display, for the runs whose boxes stand open until answered, in a
# Wine prefix of their own (see wine-run). Xvfb names the display it took
# once it is ready to take connections.
readonly DISPLAY_PREFIX="$BUILD_DIR/wine-prefix-display"
start_display() {
  command -v Xvfb >/dev/null || {
    echo "Xvfb is not installed (Debian's xvfb package brings it)" >&2
    exit 1
  }
  mkfifo "$root/display"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$root/display" 2>"$root/xvfb.log" &
  xvfb_pid=$!
  local number=""
  read -r number <"$root/display" || true
  [ -n "$number" ] || { cat "$root/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
  export SCHEDCONV_WINE_DISPLAY=":$number" SCHEDCONV_WINE_PREFIX="$DISPLAY_PREFIX"
}

# answer_notices <mode>: a start as the host makes it, on the display, with
# host-launcher answering each box; what it saw goes to $root/answers, the
# run's standard error to $root/stderr (both less their CRs).
answer_notices() {
  local code=0
  (cd "$rundir" &&
    SCHEDCONV_ARGUMENT_TEXT="$1,\"$(win_path "$project")\"" \
      "$WINE_RUN" "$HOST_LAUNCHER" --answer-notices "$(win_path "$SCHEDCONV_EXE")") \
    >"$root/answers.crlf" 2>"$root/stderr.crlf" || code=$?
  tr -d '\r' <"$root/answers.crlf" >"$root/answers"
  tr -d '\r' <"$root/stderr.crlf" >"$root/stderr"
  [ "$code" -eq 0 ] || fail "host-launcher ended with exit code $code: $(cat "$root/answers")"
}

notice_shown() {
  grep -q 'Make sure that your X server is running' "$root/stderr"
}

summary_table() {
  "$SQLITE3" -list -nullvalue NULL "$1" \
    "SELECT * FROM SUMSPN ORDER BY acttyp, actsrt, actcoa, noitem, npct01, lhours, mcost, lcost"
}

# The area flags per area, eligibility and flag, as the Linux tests count them;
# after a run that flagged areas 1 and 3 of the demo estimate they read:
readonly FLAGGED_1_AND_3=$'  1   |0|NULL|1\n  1   |1|1|9\n  2   |0|NULL|1\n  2   |1|0|9\n  3   |0|NULL|1\n  3   |1|1|9'
area_flags() {
  "$SQLITE3" -list -nullvalue NULL "$project/REPORTS.sqlite" \
    "SELECT substr(QSum.ORIGIN, 4, 6), G.acttyp BETWEEN 1 AND 90, IFNULL(G.scharea, 'NULL'),
            COUNT(*) FROM G JOIN QSum ON G.ceseq = QSum.ceseq GROUP BY 1, 2, 3 ORDER BY 1, 2, 3"
}

same_bytes() {  # same_bytes <what> <expected file> <actual file>
  if [ ! -f "$3" ]; then
    fail "$1: $3 was not written"
  elif ! cmp -s "$2" "$3"; then
    fail "$1 differs from $2"
    diff <(od -c "$2") <(od -c "$3") | head -20 >&2 || true
  fi
}

absent() {  # absent <file>...
  local file
  for file in "$@"; do
    [ ! -e "$file" ] || fail "$file should not exist"
  done
}

# --- The Linux build's output for the same project ------------------------------

reference=""
# reference_for <mode>: a folder with Reports.sum, PRJ1.ZUN and SUMSPN.txt.
reference_for() {
  if [ -f "$EXPECTED_DIR/mode$1/Reports.sum" ]; then
    reference="$EXPECTED_DIR/mode$1"
    return
  fi
  if [ ! -x "$LINUX_SCHEDCONV" ]; then
    echo "No expected files under $EXPECTED_DIR and no Linux build at $LINUX_SCHEDCONV" >&2
    echo "(build it with: cmake --preset default && cmake --build --preset default" \
      "--target schedconv)" >&2
    exit 1
  fi
  local linux="$root/linux/mode$1"
  local linux_project
  linux_project="$linux/$(basename "$project")"
  mkdir -p "$linux_project" "$linux/install" "$linux/odbc"
  cp "$project/sch0000.tmp" "$project/sch0001.tmp" "$linux_project/"
  "$SQLITE3" "$linux_project/REPORTS.sqlite" <"$SOURCE_DIR/tests/fixtures/estimate_schema.sql"
  "$SQLITE3" "$linux_project/REPORTS.sqlite" <"$SOURCE_DIR/demo/estimate.sql"
  printf '#!/bin/sh\nexit 0\n' >"$linux/install/span"
  chmod +x "$linux/install/span"
  printf '[SQLite3]\nDriver=%s\n' "$HOST_SQLITE_ODBC" >"$linux/odbc/odbcinst.ini"
  : >"$linux/odbc/odbc.ini"
  printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\OrvikTech\\Orvik Tolvex Products\\ZQP]\n"SourceDir"="%s"\n' \
    "$linux/install" >"$linux/registry.reg"
  SCHEDCONV_REGISTRY="$linux/registry.reg" ODBCSYSINI="$linux/odbc" ODBCINSTINI=odbcinst.ini \
    ODBCINI="$linux/odbc/odbc.ini" "$LINUX_SCHEDCONV" "$1,\"$linux_project\"" </dev/null
  cp "$linux_project/Reports.sum" "$linux_project/PRJ1.ZUN" "$linux/"
  summary_table "$linux_project/REPORTS.sqlite" >"$linux/SUMSPN.txt"
  reference="$linux"
}

# --- Checks ---------------------------------------------------------------------

# A complete hand-off: the files as the Linux build writes them, the copy, the
# summary table, and the scheduler started once with the target path as its one
# argument, after both files were complete.
expect_complete_hand_off() {
  local mode=$1
  reference_for "$mode"
  same_bytes "Reports.sum" "$reference/Reports.sum" "$project/Reports.sum"
  same_bytes "PRJ1.sum" "$project/Reports.sum" "$project/PRJ1.sum"
  same_bytes "PRJ1.ZUN" "$reference/PRJ1.ZUN" "$project/PRJ1.ZUN"
  summary_table "$project/REPORTS.sqlite" >"$root/SUMSPN.txt"
  same_bytes "SUMSPN" "$reference/SUMSPN.txt" "$root/SUMSPN.txt"
  local record="$install/span-record.txt"
  if [ ! -f "$record" ]; then
    fail "the scheduler was not started"
    return
  fi
  local expected_target
  expected_target="$(win_path "$project")\\PRJ1"
  [ "$(sed -n 2p "$record")" = "1" ] || fail "the scheduler got $(sed -n 2p "$record") arguments"
  # The recording scheduler writes its argument as it got it, in the ANSI
  # code page (1252 under Wine here).
  local target
  target=$(sed -n 3p "$record" | iconv -f CP1252 -t UTF-8)
  [ "$target" = "$expected_target" ] ||
    fail "the scheduler's argument was [$target], not [$expected_target]"
  same_bytes "the header file the scheduler found" "$project/PRJ1.ZUN" "$install/seen/PRJ1.ZUN"
  same_bytes "the summary copy the scheduler found" "$project/Reports.sum" "$install/seen/PRJ1.sum"
  ! notice_shown || fail "the complete run showed a notice"
}

# An early end: the run's notice, nothing written for the scheduler, and the
# scheduler not started.
expect_no_hand_off() {
  notice_shown || fail "the run ended without a notice"
  absent "$project/Reports.sum" "$project/PRJ1.sum" "$project/PRJ1.ZUN" "$project/AB.ZUN" \
    "$install/span-record.txt"
}

expect_database_untouched() {
  local tables
  tables=$("$SQLITE3" "$project/REPORTS.sqlite" "SELECT name FROM sqlite_master WHERE name = 'SUMSPN'")
  [ -z "$tables" ] || fail "SUMSPN was created"
  [ "$("$SQLITE3" "$project/REPORTS.sqlite" "SELECT COUNT(*) FROM G WHERE scharea IS NOT NULL")" = 0 ] ||
    fail "area flags were changed"
}

# hold <lock|open> <file>: file-holder.exe takes the project's lock on the file,
# or keeps it open sharing it for reading only, until release_held.
holder_pid=""
hold() {
  rm -f "$root/held" "$root/held.release"
  "$WINE_RUN" "$FILE_HOLDER" "$1" "$(win_path "$2")" "$(win_path "$root/held")" &
  holder_pid=$!
  local tries=0
  until [ -e "$root/held" ]; do
    kill -0 "$holder_pid" 2>/dev/null || { fail "file-holder.exe ended without holding $2"; return; }
    tries=$((tries + 1))
    [ "$tries" -lt 3000 ] || { fail "file-holder.exe did not hold $2"; return; }
    sleep 0.02
  done
}

release_held() {
  touch "$root/held.release"
  wait "$holder_pid" || fail "file-holder.exe ended with exit code $?"
}


# --- SQL Server ------------------------------------------------------------------

# The project database is not known to the server: the plain login is refused
# as SQL Server refuses it, the login that attaches REPORTS.MDF is accepted.
readonly ATTACH_ONLY_SCRIPT='login	plain
error	4060	11	Cannot open database requested by the login. The login failed.
done	final	-	error
login	attach
accept
info	5701	0	Changed database context.
done	final	-'

# with_loopback_server <script text|--silent>: runs this case again inside a
# session of the loopback server, unless it already is inside one; the outer
# run ends with the inner one's result.
with_loopback_server() {
  [ -z "${SCHEDCONV_TDS_SERVER:-}" ] || return 0
  if [ ! -x "$TDS_SESSION" ]; then
    echo "No loopback TDS server session of the Linux build at $TDS_SESSION" >&2
    echo "(build it with: cmake --preset default && cmake --build --preset default" \
      "--target tds_loopback_session)" >&2
    exit 1
  fi
  local status=0
  if [ "$1" = --silent ]; then
    "$TDS_SESSION" --silent -- bash "$0" "$config" "$case_name" || status=$?
  else
    printf '%s\n' "$1" >"$root/tds-script"
    "$TDS_SESSION" --script "$root/tds-script" -- bash "$0" "$config" "$case_name" || status=$?
  fi
  exit "$status"
}

# A project without a database of its own: the run takes the SQL Server path.
new_server_project() {
  new_project "$1"
  rm "$project/REPORTS.sqlite"
  "$WINE_RUN" reg add "$SERVER_KEY" /v 'SQL Server Database Info' /t REG_SZ \
    /d "$SCHEDCONV_TDS_SERVER" /f >/dev/null
  set_source_dir
}

remove_server_name() {
  "$WINE_RUN" reg delete "$SERVER_KEY" /v 'SQL Server Database Info' /f >/dev/null 2>&1 || true
}

# The database name the run derives for the project: XJ, V120, the computer
# and the user as Windows gives them, and the folders below "Projects", with
# periods removed and the characters a name may not carry as underscores.
expected_database_name() {
  local names computer user tail
  names=$("$WINE_RUN" cmd /c 'echo %COMPUTERNAME%^|%USERNAME%' | tr -d '\r')
  computer=${names%%|*}
  user=${names#*|}
  tail=${project#*Projects}
  # shellcheck disable=SC2016  # the characters themselves, nothing to expand
  printf 'XJV120_%s_%s%s' "$computer" "$user" "$tail" | tr -d . | tr ' /\\~!@$(){}+=-' '_'
}

# The requests of one kind the server recorded, one a line: connection, kind
# and fields, tab-separated.
requests() {
  awk -F'\t' -v kind="$1" '$2 == kind' "$SCHEDCONV_TDS_RECORD" | unescaped
}

# The record's escapes undone, but for tab and line feed: \\ \r.
unescaped() {
  sed 's/\\\\/\x01/g; s/\\r/\r/g; s/\x01/\\/g'
}

# expect_line <what> <expected> <actual>
expect_line() {
  [ "$2" = "$3" ] || fail "$1: [$3], not [$2]"
}

# The two logins of a run that attached: the first without a file, the second
# attaching the project's REPORTS.MDF by its Windows path, both to `name`.
expect_plain_then_attach() {
  local name=$1 logins
  logins=$(requests login | cut -f3-4)
  expect_line "the logins" "database=$name	attach=
database=$name	attach=$(win_path "$project")\\REPORTS.MDF" "$logins"
}

# The last request is the detach on the attaching login's connection.
expect_detach_last() {
  local name=$1 attaching last
  attaching=$(requests login | sed -n 2p | cut -f1)
  last=$(tail -1 "$SCHEDCONV_TDS_RECORD" | unescaped)
  expect_line "the last request" "$attaching	batch	USE master; ALTER DATABASE [$name] SET SINGLE_USER WITH ROLLBACK IMMEDIATE; EXEC master.dbo.sp_detach_db @dbname = N'$name'" "$last"
}

# trace_odbc: the driver manager writes its trace of every call to
# $root/odbc.trace and FreeTDS its own to $root/freetds.trace, for the runs
# that follow; untrace_odbc ends that.
trace_odbc() {
  mkdir -p "$root/odbc"
  cp "$ODBC_DIR/odbcinst.ini" "$ODBC_DIR/odbc.ini" "$root/odbc/"
  printf '\n[ODBC]\nTrace=Yes\nTraceFile=%s\n' "$root/odbc.trace" >>"$root/odbc/odbcinst.ini"
  export SCHEDCONV_ODBC_SYSINI="$root/odbc" TDSDUMP="$root/freetds.trace"
}

untrace_odbc() {
  unset SCHEDCONV_ODBC_SYSINI TDSDUMP
}

# A connection string as the driver manager's trace shows it: the first 127
# characters, and its length.
as_traced() {
  local text=$1
  [ ${#text} -le 127 ] || text="${text:0:127}..."
  printf '[%s][length = %d (SQL_NTS)]' "$text" ${#1}
}

# expect_connection_strings <driver> <name>: the two connection strings of
# FreeTDS registered as <driver> (it is told the texts' character set) as they
# reached the driver manager from Wine's SQLDriverConnectW and, whole, the
# second as FreeTDS got it (its trace starts during the first connection).
expect_connection_strings() {
  local server="Driver={$1}; Server={$SCHEDCONV_TDS_SERVER}"
  local ending="; Trusted_Connection=yes; ClientCharset=UTF-8"
  local plain="$server; Database={$2}$ending"
  local attach
  attach="$server;AttachDbFilename={$(win_path "$project")\\REPORTS.MDF};Database={$2}$ending"
  expect_line "the strings the driver manager got" "$(as_traced "$plain")
$(as_traced "$attach")" "$(sed -n 's/^[[:space:]]*Str In = //p' "$root/odbc.trace")"
  expect_line "the attaching string FreeTDS got" "$attach" \
    "$(sed -n 's/^.*SQLDriverConnectW([^,]*, [^,]*, \(.*\), -3, (nil), 0, (nil), 0)$/\1/p' \
      "$root/freetds.trace")"
}

# register_drivers <name>...: a registration of the drivers for the runs that
# follow, traced as trace_odbc does: the SQLite driver, and FreeTDS under each
# name given.
register_drivers() {
  trace_odbc
  printf '[SQLite3 ODBC Driver]\nDriver=%s\n' "$HOST_SQLITE_ODBC" >"$root/odbc/odbcinst.ini"
  local name
  for name in "$@"; do
    printf '\n[%s]\nDriver=%s\n' "$name" "$HOST_FREETDS_ODBC" >>"$root/odbc/odbcinst.ini"
  done
  printf '\n[ODBC]\nTrace=Yes\nTraceFile=%s\n' "$root/odbc.trace" >>"$root/odbc/odbcinst.ini"
  rm -f "$root/odbc.trace"
}

# The timeouts as the driver manager handed them on: the login timeout of 15
# seconds (attribute 103) set on each connection, one line per connection.
login_timeouts() {
  awk '/SQLSetConnectAttr/ { call = 1 } call && /Attribute = SQL_ATTR_LOGIN_TIMEOUT/ { login = 1 }
       login && /Value = / { sub(/^[[:space:]]*Value = /, ""); print; call = login = 0 }' \
    "$root/odbc.trace"
}

# The statements FreeTDS executed without the command timeout of 30 seconds
# set on their handle first (SQL_ATTR_QUERY_TIMEOUT, 0x1e), and the number it
# executed, as its last line.
statements_without_timeout() {
  awk '/SQLSetStmtAttr\(0x[0-9a-f]+, 0, 0x1e, 0\)/ {
         match($0, /\(0x[0-9a-f]+/); timed[substr($0, RSTART + 1, RLENGTH - 1)] = 1 }
       /^odbc_export.h:[0-9]+:SQLExecDirectW\(/ {
         executed++; match($0, /\(0x[0-9a-f]+/)
         if (!(substr($0, RSTART + 1, RLENGTH - 1) in timed)) print }
       /SQLFreeHandle\(3, / { delete timed }
       END { print executed + 0 }' "$root/freetds.trace"
}

# --- Cases ----------------------------------------------------------------------

case "$case_name" in
  complete-mode0 | complete-mode1)
    mode=${case_name#complete-mode}
    new_project "Estimates/Projects/P1"
    set_source_dir
    run_schedconv "$mode"
    expect_complete_hand_off "$mode"
    ;;
  second-run)
    new_project "Estimates/Projects/P1"
    set_source_dir
    run_schedconv 0
    printf 'stale copy\r\n' >"$project/PRJ1.sum"
    rm -rf "$install/span-record.txt" "$install/seen"
    run_schedconv 0
    expect_complete_hand_off 0
    ;;
  blanks-in-project-directory)
    new_project "My Estimates/Projects/Pump Station 2"
    set_source_dir
    run_schedconv 1
    expect_complete_hand_off 1
    ;;
  special-characters-in-project-directory)
    # Braces, a semicolon, an apostrophe and blanks: no connection string is
    # involved, every character a Windows folder may hold reaches the file.
    new_project "Est {a}; it's/Projects/P;{1} x"
    set_source_dir
    run_schedconv 0
    expect_complete_hand_off 0
    ;;
  through-the-odbc-driver)
    # Without the link the host's driver finds no database, which shows that
    # the setting reached the program; with it the hand-off is complete.
    new_project "Estimates/Projects/P1"
    set_source_dir
    export SCHEDCONV_EMBEDDED_ENGINE=odbc
    run_schedconv 0
    expect_no_hand_off
    link_for_the_odbc_driver
    run_schedconv 0
    unset SCHEDCONV_EMBEDDED_ENGINE
    expect_complete_hand_off 0
    ;;
  boundary-values)
    # Values where the records' truncation and rounding turn on the last bit:
    # the same bytes as the Linux build's, which are the C formatter's.
    new_project "Estimates/Projects/P1" "$SOURCE_DIR/tests/fixtures/boundary_estimate.sql"
    : >"$project/sch0001.tmp"
    set_source_dir
    run_schedconv 1
    same_bytes "Reports.sum" "$EXPECTED_DIR/boundaries/Reports.sum" "$project/Reports.sum"
    same_bytes "PRJ1.sum" "$project/Reports.sum" "$project/PRJ1.sum"
    [ -f "$install/span-record.txt" ] || fail "the scheduler was not started"
    ! notice_shown || fail "the run showed a notice"
    ;;
  source-dir-in-either-view)
    # SourceDir from the 64-bit view, else from the 32-bit one; the log and
    # check say which view gave it. The other folder holds no scheduler, so a
    # run that took it starts none.
    new_project "Estimates/Projects/P1"
    other="$root/other-install"
    mkdir -p "$other"
    export SCHEDCONV_LOG
    SCHEDCONV_LOG=$(win_path "$root/schedconv.log")
    # in the 64-bit view | in the 32-bit view | the view that gives it
    while IFS='|' read -r in64 in32 view; do
      remove_source_dir
      [ -z "$in64" ] || set_source_dir "$root/$in64" 64
      [ -z "$in32" ] || set_source_dir "$root/$in32" 32
      rm -rf "$install/span-record.txt" "$install/seen" "$root/schedconv.log"
      run_schedconv 0
      what="64-bit view [$in64], 32-bit view [$in32]"
      [ -f "$install/span-record.txt" ] || fail "$what: the scheduler was not started"
      ! notice_shown || fail "$what: the run showed a notice"
      grep -qF "installation directory $(win_path "$install") (SourceDir, from $view of HKEY_LOCAL_MACHINE)"$'\r' \
        "$root/schedconv.log" || fail "$what: the log: $(grep 'installation directory' "$root/schedconv.log")"
      "$WINE_RUN" "$INSPECT_EXE" check "$(win_path "$project")" 2>/dev/null | tr -d '\r' >"$root/check" || true
      grep -qxF "ok      registry: SourceDir = $(win_path "$install") (from the Windows registry, $view of HKEY_LOCAL_MACHINE)" \
        "$root/check" || fail "$what: check: $(grep 'registry: SourceDir' "$root/check")"
    done <<VIEWS
install||the 64-bit view
|install|the 32-bit view (WOW6432Node)
install|other-install|the 64-bit view
VIEWS
    unset SCHEDCONV_LOG
    remove_source_dir
    set_source_dir
    ;;
  missing-settings-file)
    new_project "Estimates/Projects/P1"
    rm "$project/sch0000.tmp"
    set_source_dir
    run_schedconv 0
    expect_no_hand_off
    expect_database_untouched
    ;;
  no-source-dir)
    new_project "Estimates/Projects/P1"
    remove_source_dir
    run_schedconv 0
    expect_no_hand_off
    expect_database_untouched
    ;;
  two-character-base-name)
    new_project "Estimates/Projects/P1"
    sed -i 's/^PRJ1/AB/' "$project/sch0000.tmp"
    set_source_dir
    run_schedconv 0
    expect_no_hand_off
    # The database steps ran: areas 1 and 3 are flagged, ineligible items kept.
    [ "$(area_flags)" = "$FLAGGED_1_AND_3" ] || fail "area flags: $(area_flags)"
    [ -z "$("$SQLITE3" "$project/REPORTS.sqlite" "SELECT name FROM sqlite_master WHERE name = 'SUMSPN'")" ] ||
      fail "SUMSPN was built although the run stopped before the summary"
    ;;
  failing-statement)
    # The summary build reads J: the run shows the kept report of the failed
    # statement and ends before the header file and the copy.
    new_project "Estimates/Projects/P1"
    "$SQLITE3" "$project/REPORTS.sqlite" "DROP TABLE J"
    set_source_dir
    run_schedconv 0
    notice_shown || fail "the run ended without a notice"
    [ "$(area_flags)" = "$FLAGGED_1_AND_3" ] || fail "area flags: $(area_flags)"
    absent "$project/PRJ1.sum" "$project/PRJ1.ZUN" "$install/span-record.txt"
    ;;
  byte-order-mark)
    # A text editor's save puts a UTF-8 byte order mark before the base name.
    new_project "Estimates/Projects/P1"
    printf '\357\273\277%s' "$(cat "$project/sch0000.tmp")" >"$project/sch0000.tmp"
    printf '\357\273\277  1\r\n  3\r\n' >"$project/sch0001.tmp"
    set_source_dir
    run_schedconv 0
    expect_complete_hand_off 0
    ;;
  header-held-open)
    # A program reading the earlier header keeps it from being replaced: it
    # stays as it was, whole, the notice says so, and the hand-off goes on.
    new_project "Estimates/Projects/P1"
    set_source_dir
    run_schedconv 0
    cp "$project/PRJ1.ZUN" "$root/earlier.ZUN"
    "$SQLITE3" "$project/REPORTS.sqlite" "UPDATE C SET descr = 'Revised title' WHERE origin = 'TITLE'"
    rm -rf "$install/span-record.txt" "$install/seen"
    hold open "$project/PRJ1.ZUN"
    run_schedconv 0
    release_held
    notice_shown || fail "the run did not show that the header could not be replaced"
    same_bytes "the header held open" "$root/earlier.ZUN" "$project/PRJ1.ZUN"
    same_bytes "PRJ1.sum" "$project/Reports.sum" "$project/PRJ1.sum"
    absent "$project/~PRJ1.ZUN" "$project/~PRJ1.sum"
    same_bytes "the header the scheduler found" "$root/earlier.ZUN" "$install/seen/PRJ1.ZUN"
    ;;
  diagnostic-log)
    # The log asked for by SCHEDCONV_LOG, which Wine hands to the Windows
    # process: Windows line ends, the platform in the first line, the engine,
    # and the result; the hand-off the same as without it.
    new_project "Estimates/Projects/P1"
    set_source_dir
    export SCHEDCONV_LOG
    SCHEDCONV_LOG=$(win_path "$root/schedconv.log")
    run_schedconv 0
    unset SCHEDCONV_LOG
    expect_complete_hand_off 0
    log="$root/schedconv.log"
    if [ ! -f "$log" ]; then
      fail "no diagnostic log was written"
    else
      [ "$(grep -c $'\r$' "$log")" = "$(wc -l <"$log")" ] || fail "a log line does not end in CR LF"
      head -1 "$log" | grep -qE '^[0-9-]{10} [0-9:.]{12} \+[0-9]+\.[0-9]{3} schedconv [0-9.]+ on Windows' ||
        fail "the first line names no version and platform: $(head -1 "$log")"
      grep -q "with SQLite's library: opened in .* ms; engine SQLite's library 3\." "$log" ||
        fail "the log names no connection with SQLite's library"
      grep -q 'statement summary step 3: [0-9]* rows\? changed in' "$log" ||
        fail "the log holds no summary step"
      tail -1 "$log" | grep -q 'result 1: every step up to the launch was carried out' ||
        fail "the log does not end with the result: $(tail -1 "$log")"
    fi
    ;;
  sqlserver-attach-and-detach)
    # The database is not known to the server: the plain login is refused, the
    # attaching one opens it, the hand-off runs on the server and the detach is
    # the attached session's last batch. The driver manager's and FreeTDS's
    # traces show what reached them through Wine: the two connection strings
    # byte for byte, the login timeout and each statement's command timeout.
    with_loopback_server "$ATTACH_ONLY_SCRIPT"
    new_server_project "Estimates/Projects/P1"
    trace_odbc
    export SCHEDCONV_LOG
    SCHEDCONV_LOG=$(win_path "$root/schedconv.log")
    run_schedconv 0
    unset SCHEDCONV_LOG
    untrace_odbc
    remove_server_name
    grep -q "database: the plain connection did not open: the server $SCHEDCONV_TDS_SERVER refused the login" \
      "$root/schedconv.log" || fail "the log does not say that the plain login was refused"
    name=$(expected_database_name)
    [ -f "$install/span-record.txt" ] || fail "the scheduler was not started"
    ! notice_shown || fail "the run showed a notice"
    expect_plain_then_attach "$name"
    expect_detach_last "$name"
    expect_connection_strings "SQL Server Native Client 11.0" "$name"
    expect_line "the login timeouts" $'0xf\n0xf' "$(login_timeouts)"
    expect_line "the statements executed without the command timeout, and their number" \
      "$(($(requests batch | wc -l) + $(requests rpc | wc -l)))" "$(statements_without_timeout)"
    ;;
  sqlserver-characters-beyond-ascii)
    # Characters of the ANSI code page beyond ASCII in the project folder (the
    # euro sign is 0x80 in code page 1252, where Latin-1 has a control): the
    # server receives them as the right UTF-16 in the database name, the
    # attach path and the detach batch; a title the server sends back in
    # UTF-16 reaches the header file in the ANSI code page.
    with_loopback_server "$ATTACH_ONLY_SCRIPT
batch	prefix	SELECT descr FROM C
columns	descr:nvarchar(100)
row	Pumpwerk Müller €
done	final	1"
    new_server_project "Estimates/Projects/Müller €"
    run_schedconv 0
    remove_server_name
    name=$(expected_database_name)
    case "$name" in *Müller_€) ;; *) fail "the expected name lost its characters: $name" ;; esac
    [ -f "$install/span-record.txt" ] || fail "the scheduler was not started"
    ! notice_shown || fail "the run showed a notice"
    expect_plain_then_attach "$name"
    expect_detach_last "$name"
    title=$(printf 'Pumpwerk M\374ller \200')
    LC_ALL=C grep -q "^T1 \+$title"$'\r'"\$" <(sed -n 2p "$project/PRJ1.ZUN") ||
      fail "the header's title line is not the title in code page 1252: $(sed -n 2p "$project/PRJ1.ZUN" | od -c)"
    ;;
  sqlserver-failing-statement)
    # A statement the server refuses: the run ends silently at that step and
    # the log holds the error report's five parts as the driver gave them.
    with_loopback_server 'batch	prefix	INSERT INTO SUMSPN(acttyp
error	208	16	Invalid object name '"'"'SUMSPN'"'"'.
done	final	-	error'
    new_server_project "Estimates/Projects/P1"
    export SCHEDCONV_LOG
    SCHEDCONV_LOG=$(win_path "$root/schedconv.log")
    run_schedconv 0
    unset SCHEDCONV_LOG
    remove_server_name
    absent "$project/PRJ1.sum" "$project/PRJ1.ZUN" "$install/span-record.txt"
    statement=$(requests batch | cut -f3 | grep '^INSERT INTO SUMSPN(acttyp' | head -1)
    report=$(sed -n 's/\r$//; s/^.* report: //p' "$root/schedconv.log")
    expect_line "the report in the log" "Error:
Code = 000000d0
Code meaning = 42S02
Source = [FreeTDS][SQL Server]
Description = Invalid object name 'SUMSPN'.
Query:$statement" "$report"
    ;;
  sqlserver-driver-choice)
    # The driver both connections name: the one the registry value "SQL Server
    # ODBC Driver" names, else Native Client 11.0, ODBC Driver 18, 17, the
    # first that the driver manager lists (SQLDriversW through Wine); with none
    # of them the first name stays, the run fails, and the log says why.
    with_loopback_server "$ATTACH_ONLY_SCRIPT"
    new_server_project "Estimates/Projects/P1"
    export SCHEDCONV_LOG
    SCHEDCONV_LOG=$(win_path "$root/schedconv.log")
    n18="ODBC Driver 18 for SQL Server" n17="ODBC Driver 17 for SQL Server"
    nc11="SQL Server Native Client 11.0"
    # named in the registry | registered (comma-separated) | chosen
    while IFS='|' read -r named registered chosen; do
      IFS=, read -ra names <<<"$registered"
      register_drivers "${names[@]}"
      "$WINE_RUN" reg delete "$SERVER_KEY" /v 'SQL Server ODBC Driver' /f >/dev/null 2>&1 || true
      [ -z "$named" ] || "$WINE_RUN" reg add "$SERVER_KEY" /v 'SQL Server ODBC Driver' /t REG_SZ \
        /d "$named" /f >/dev/null
      rm -rf "$install/span-record.txt" "$install/seen" "$root/schedconv.log"
      run_schedconv 0
      what="registered [$registered], named [$named]"
      tried=$(sed -n 's/^[[:space:]]*Str In = \[Driver={\([^}]*\)}.*/\1/p' "$root/odbc.trace" | sort -u)
      expect_line "$what: the driver of the connections" "$chosen" "$tried"
      if [ -n "$registered" ]; then
        [ -f "$install/span-record.txt" ] || fail "$what: the scheduler was not started"
        grep -q "database: the SQL Server driver $chosen (FreeTDS); looked for " "$root/schedconv.log" ||
          fail "$what: the log does not name the driver chosen"
      else
        notice_shown || fail "$what: the run ended without a notice"
        absent "$install/span-record.txt"
        grep -q "database: the SQL Server driver $chosen, which is not installed; looked for $chosen, $n18, $n17" "$root/schedconv.log" ||
          fail "$what: the log does not say that none is installed"
        grep -q "database: the attaching connection did not open: no SQL Server driver is installed: the driver manager knows none of \"$chosen\", \"$n18\", \"$n17\"" "$root/schedconv.log" ||
          fail "$what: the log does not say why the connection did not open"
      fi
    done <<CHOICES
|$n18|$n18
|$n17,$n18|$n18
|$n17|$n17
|$n18,$nc11|$nc11
Our TDS|Our TDS,$nc11|Our TDS
Not installed|$n17|$n17
||$nc11
CHOICES
    # The user's "SQL Server Trust Server Certificate" = "yes" reaches the
    # driver as TrustServerCertificate=yes.
    register_drivers "$nc11"
    "$WINE_RUN" reg add "$SERVER_KEY" /v 'SQL Server Trust Server Certificate' /t REG_SZ /d yes /f \
      >/dev/null
    run_schedconv 0
    "$WINE_RUN" reg delete "$SERVER_KEY" /v 'SQL Server Trust Server Certificate' /f >/dev/null
    grep -q "SQLDriverConnectW(.*;Database={[^}]*}; Trusted_Connection=yes; TrustServerCertificate=yes; ClientCharset=UTF-8, -3," \
      "$root/freetds.trace" || fail "the certificate value did not reach the driver"
    untrace_odbc
    unset SCHEDCONV_LOG
    remove_server_name
    ;;
  sqlserver-closing-brace)
    # FreeTDS ends a braced value at "};" and has no way to carry a closing
    # brace: a project folder holding one is refused with a notice before any
    # login, so no other port or file is reached.
    with_loopback_server "$ATTACH_ONLY_SCRIPT"
    new_server_project "Estimates/Projects/r};Port=1;x={y"
    run_schedconv 0
    remove_server_name
    notice_shown || fail "the run ended without a notice"
    absent "$project/Reports.sum" "$install/span-record.txt"
    expect_line "the logins that reached the server" "" "$(requests login)"
    ;;
  sqlserver-silent-server)
    # A server that takes the connection and never answers: each of the two
    # logins ends at its timeout of 15 seconds, which reached the driver, and
    # the run ends with the connection failure instead of waiting for ever.
    with_loopback_server --silent
    new_server_project "Estimates/Projects/P1"
    trace_odbc
    export SCHEDCONV_LOG
    SCHEDCONV_LOG=$(win_path "$root/schedconv.log")
    started=$(date +%s)
    run_schedconv 0
    elapsed=$(($(date +%s) - started))
    unset SCHEDCONV_LOG
    untrace_odbc
    remove_server_name
    for which in plain attaching; do
      grep -q "database: the $which connection did not open: the server $SCHEDCONV_TDS_SERVER did not answer in time" \
        "$root/schedconv.log" || fail "the log does not say that the $which login timed out"
    done
    echo "The run ended after $elapsed s"
    [ "$elapsed" -lt 150 ] || fail "the run took $elapsed s"
    notice_shown || fail "the run ended without a notice"
    absent "$project/Reports.sum" "$install/span-record.txt"
    expect_line "what the server saw" $'1\tconnected\n2\tconnected' \
      "$(cut -f1-2 "$SCHEDCONV_TDS_RECORD")"
    expect_line "the login timeouts" $'0xf\n0xf' "$(login_timeouts)"
    ;;
  help-and-version)
    # Exactly these texts: the usage, or the version the Linux build names, on
    # standard output with CR LF, exit code 0, and nothing opened (the log
    # asked for stays unmade). Any other text is read as a request as ever.
    export SCHEDCONV_LOG
    SCHEDCONV_LOG=$(win_path "$root/schedconv.log")
    code=0
    (cd "$rundir" && "$WINE_RUN" "$SCHEDCONV_EXE" --help) >"$root/help" 2>"$root/stderr" || code=$?
    [ "$code" -eq 0 ] || fail "--help ended with exit code $code"
    [ "$(head -1 "$root/help")" = $'Usage: schedconv MODE,"PROJECT-DIRECTORY"\r' ] ||
      fail "--help began with: $(head -1 "$root/help")"
    [ "$(grep -c $'\r$' "$root/help")" = "$(wc -l <"$root/help")" ] || fail "a usage line does not end in CR LF"
    for part in "They are read from the Windows registry." '<project directory>\<base>' \
      'then starts the scheduler span.exe' 'SCHEDCONV_UNATTENDED=1' 'SCHEDCONV_LOG=FILE' \
      '  troubleshooting.md ' 'in the folder docs beside schedconv.exe; QUICKSTART.txt'; do
      grep -qF "$part" "$root/help" || fail "the usage lacks: $part"
    done
    ! grep -q 'SCHEDCONV_REGISTRY' "$root/help" || fail "the usage names the POSIX registry file"
    ! grep -q '/usr/share/doc' "$root/help" || fail "the usage names the .deb's pages"
    (cd "$rundir" && "$WINE_RUN" "$SCHEDCONV_EXE" --version) >"$root/version" 2>>"$root/stderr" || code=$?
    [ "$code" -eq 0 ] || fail "--version ended with exit code $code"
    [ "$(tr -d '\r' <"$root/version")" = "$("$LINUX_SCHEDCONV" --version)" ] ||
      fail "--version showed [$(cat "$root/version")], the Linux build [$("$LINUX_SCHEDCONV" --version)]"
    [ ! -s "$root/stderr" ] || fail "--help or --version wrote to standard error: $(cat "$root/stderr")"
    absent "$root/schedconv.log"
    # One character more is a hand-off request on the root: its notice, and the log.
    (cd "$rundir" && SCHEDCONV_UNATTENDED=1 "$WINE_RUN" "$SCHEDCONV_EXE" --helpx) >"$root/out" \
      2>"$root/stderr" || true
    [ ! -s "$root/out" ] || fail "--helpx wrote to standard output: $(cat "$root/out")"
    grep -q '^schedconv: OnNewSchedule-Could not open: \\sch0000.tmp' "$root/stderr" ||
      fail "--helpx did not show the missing settings file: $(cat "$root/stderr")"
    [ -f "$root/schedconv.log" ] || fail "--helpx wrote no log"
    unset SCHEDCONV_LOG
    ;;
  notice-waits-unless-unattended)
    # With a display a notice is a box the run waits on until OK is clicked;
    # with SCHEDCONV_UNATTENDED=1 no box stands open: the notice is on
    # standard error and in the diagnostic log, and the run ends by itself.
    new_project "Estimates/Projects/P1"
    rm "$project/sch0000.tmp"
    start_display
    notice="OnNewSchedule-Could not open: $(win_path "$project")\\sch0000.tmp"
    answer_notices 0
    [ "$(cat "$root/answers")" = "notice schedconv: $notice"$'\nError:2\nwaiting\nended 0' ] ||
      fail "without the setting host-launcher saw: $(cat "$root/answers")"
    ! grep -q 'OnNewSchedule' "$root/stderr" || fail "the box went to standard error too"
    export SCHEDCONV_UNATTENDED=1 SCHEDCONV_LOG
    SCHEDCONV_LOG=$(win_path "$root/schedconv.log")
    answer_notices 0
    unset SCHEDCONV_UNATTENDED SCHEDCONV_LOG
    [ "$(cat "$root/answers")" = "ended 0" ] ||
      fail "with SCHEDCONV_UNATTENDED=1 host-launcher saw: $(cat "$root/answers")"
    [ "$(grep -v '^$' "$root/stderr")" = "schedconv: $notice"$'\nError:2' ] ||
      fail "with SCHEDCONV_UNATTENDED=1 standard error held: $(cat "$root/stderr")"
    grep -qF "notice \"schedconv\": $notice Error:2"$'\r' "$root/schedconv.log" ||
      fail "the log holds no notice: $(cat "$root/schedconv.log")"
    absent "$project/Reports.sum" "$project/handoff.lck"
    ;;
  started-from-a-batch-file)
    # The way to start it by hand under Wine that docs/windows-build.md shows: a batch
    # file holding the command line as the host composes it, run by cmd. The
    # batch file is ASCII and takes the paths from the environment, which
    # Wine converts from the shell's UTF-8, so a folder beyond ASCII (the
    # euro sign is 0x80 in code page 1252) arrives whole. cmd reads a batch
    # file in the OEM code page: written into it, a path must be in that code
    # page (437 under Wine's English locale), which has no euro sign.
    printf '@"%%SCHEDCONV_EXE%%" 1,"%%PROJECT%%"\r\n' >"$rundir/handoff.bat"
    for folder in "My Estimates/Projects/Pump Station" "Büro Müller €/Projects/Pump Station" \
      "Büro Müller/Projects/Pump Station (in the OEM code page)"; do
      new_project "${folder% (in the OEM code page)}"
      set_source_dir
      rm -rf "$install/span-record.txt" "$install/seen"
      batch=handoff.bat
      if [ "$folder" != "${folder% (in the OEM code page)}" ]; then
        batch=handoff-oem.bat
        printf '@"%s" 1,"%s"\r\n' "$(win_path "$SCHEDCONV_EXE")" "$(win_path "$project")" |
          iconv -f UTF-8 -t CP437 >"$rundir/$batch"
      fi
      code=0
      (cd "$rundir" && SCHEDCONV_UNATTENDED=1 SCHEDCONV_EXE="$(win_path "$SCHEDCONV_EXE")" \
        PROJECT="$(win_path "$project")" "$WINE_RUN" cmd /c "$batch") 2>"$root/stderr" || code=$?
      [ "$code" -eq 0 ] || fail "$folder: cmd /c $batch ended with exit code $code"
      [ ! -s "$root/stderr" ] || fail "$folder: the run showed: $(cat "$root/stderr")"
      expect_complete_hand_off 1
      # check finds the folder, its database and its files by the same name.
      code=0
      "$WINE_RUN" "$INSPECT_EXE" check "$(win_path "$project")" >"$root/check" 2>&1 || code=$?
      [ "$code" -eq 0 ] && ! grep -qv '^ok ' "$root/check" ||
        fail "$folder: check ended with $code: $(tr -d '\r' <"$root/check" | iconv -f CP1252 -t UTF-8)"
    done
    ;;
  lock-held-past-the-wait)
    # Another hand-off holds the project's lock for longer than the 60 s a
    # converter waits: the notice, and nothing touched. The lock comes before
    # the installation directory is looked up, so this case needs none.
    new_project "Estimates/Projects/P1"
    hold lock "$project/handoff.lck"
    run_schedconv 0
    release_held
    notice_shown || fail "the run ended without a notice"
    absent "$project/Reports.sum" "$project/PRJ1.sum" "$project/PRJ1.ZUN" "$install/span-record.txt"
    expect_database_untouched
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac

[ "$failures" -eq 0 ]
