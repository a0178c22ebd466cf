cmake_minimum_required(VERSION 3.25)

# The check that keeps each engine's headers in its folder of db/, run on
# small trees of its own: a tree that keeps the rule passes, and each way of
# breaking it fails with the file and the include named. Run as a script:
#
#   cmake -DCHECK=<cmake/EngineIncludes.cmake> -DWORK_DIR=<scratch folder> -P EngineIncludesTest.cmake

# A db folder holding the files of the sound layout, then `file` with `text`
# (none when `file` is empty).
function(make_tree dir file text)
  file(REMOVE_RECURSE "${dir}")
  file(WRITE "${dir}/include/db/CScheduleDatabase.h" "#pragma once\n#include <string>\n")
  file(WRITE "${dir}/src/CScheduleDatabase.cpp"
       "#include \"db/CScheduleDatabase.h\"\n#include \"DatabaseEngine.h\"\n// needs no sql.h\n")
  file(WRITE "${dir}/src/odbc/OdbcText.h" "#pragma once\n#include <windows.h>\n#include <sql.h>\n#include <sqlext.h>\n")
  file(WRITE "${dir}/src/odbc/OdbcEngine.cpp" "#include \"odbc/OdbcText.h\"\n")
  file(WRITE "${dir}/src/sqlite/SqliteEngine.cpp" "#include <sqlite3.h>\n#include \"DatabaseEngine.h\"\n")
  if(file)
    file(WRITE "${dir}/${file}" "${text}")
  endif()
endfunction()

# Each case: a name, the file added, its text, and the file the check must name
# (empty: the check passes).
set(cases
    "sound layout||||"
    "ODBC header in the shared layer|src/ScheduleError.cpp|#include <sqlext.h>\n|src/ScheduleError.cpp"
    "SQLite header in the ODBC folder|src/odbc/OdbcEngine.cpp|#include <sqlite3.h>\n|src/odbc/OdbcEngine.cpp"
    "ODBC header in a public header, spaced and quoted|include/db/Quoting.h|#  include \"sqltypes.h\"\n|include/db/Quoting.h"
    "SQLite header by a path|src/Snapshot.h|#include <sqlite/sqlite3.h>\n|src/Snapshot.h"
    "an engine folder's header in the shared layer|src/ErrorText.h|#include \"odbc/OdbcText.h\"\n|src/ErrorText.h"
    "ODBC header in the SQLite folder|src/sqlite/SqliteText.cpp|#include <sqlucode.h>\n|src/sqlite/SqliteText.cpp")

foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(LENGTH parts count)
  list(GET parts 0 name)
  set(file "")
  set(text "")
  set(named "")
  if(count GREATER 1)
    list(GET parts 1 file)
  endif()
  if(count GREATER 2)
    list(GET parts 2 text)
    string(REPLACE "\\n" "\n" text "${text}")
  endif()
  if(count GREATER 3)
    list(GET parts 3 named)
  endif()
  set(tree "${WORK_DIR}/tree")
  make_tree("${tree}" "${file}" "${text}")
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DDB_DIR=${tree}" -P "${CHECK}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(named STREQUAL "")
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${name}: the check failed a sound tree:\n${output}")
    endif()
  else()
    if(result EQUAL 0)
      message(FATAL_ERROR "${name}: the check passed ${named}")
    endif()
    string(FIND "${output}" "${named}:" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${name}: the check failed without naming ${named}:\n${output}")
    endif()
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}/tree")
