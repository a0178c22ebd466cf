#!/usr/bin/env bash
# Complete hand-offs of schedconv.exe under Wine on real project folders, and
# the early ends that can be told from what the run leaves on disk.
#
# Usage: e2e.sh <config> <case>. The config (written by CMake) names the
# programs and places: SCHEDCONV_EXE, SPAN_EXE, HOST_LAUNCHER, FILE_HOLDER,
# WINE_RUN, WINESERVER, SQLITE3, HOST_SQLITE_ODBC, SOURCE_DIR, EXPECTED_DIR and
# LINUX_SCHEDCONV.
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
# - The complete runs must give the same bytes as the Linux build: the files
#   the Linux end-to-end tests keep under tests/e2e/expected/, or, where those
#   are missing, the output of the Linux binary on the same project.
set -euo pipefail

config=$1
case_name=$2
# shellcheck source=/dev/null
source "$config"

readonly SOURCE_KEY='HKLM\Software\OrvikTech\Orvik Tolvex Products\ZQP'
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

set_source_dir() {
  "$WINE_RUN" reg add "$SOURCE_KEY" /v SourceDir /t REG_SZ /d "$(win_path "$install")" /f \
    >/dev/null
}

remove_source_dir() {
  "$WINE_RUN" reg add "$SOURCE_KEY" /f >/dev/null
  "$WINE_RUN" reg delete "$SOURCE_KEY" /v SourceDir /f >/dev/null 2>&1 || true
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
  [ "$(sed -n 3p "$record")" = "$expected_target" ] ||
    fail "the scheduler's argument was [$(sed -n 3p "$record")], not [$expected_target]"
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
      'then starts the scheduler span.exe' 'SCHEDCONV_UNATTENDED=1' 'SCHEDCONV_LOG=FILE'; do
      grep -qF "$part" "$root/help" || fail "the usage lacks: $part"
    done
    ! grep -q 'SCHEDCONV_REGISTRY' "$root/help" || fail "the usage names the POSIX registry file"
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
    # The way to start it by hand under Wine that the README shows: a batch
    # file holding the command line as the host composes it, run by cmd.
    new_project "My Estimates/Projects/Pump Station"
    set_source_dir
    printf '@"%s" 1,"%s"\r\n' "$(win_path "$SCHEDCONV_EXE")" "$(win_path "$project")" >"$rundir/handoff.bat"
    code=0
    (cd "$rundir" && SCHEDCONV_UNATTENDED=1 "$WINE_RUN" cmd /c handoff.bat) 2>"$root/stderr" || code=$?
    [ "$code" -eq 0 ] || fail "cmd /c handoff.bat ended with exit code $code"
    [ ! -s "$root/stderr" ] || fail "the run showed: $(cat "$root/stderr")"
    expect_complete_hand_off 1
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
