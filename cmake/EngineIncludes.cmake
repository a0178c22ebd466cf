cmake_minimum_required(VERSION 3.25)

# The database layer keeps each engine's headers in the engine's own folder:
# the ODBC headers (sql.h, sqlext.h, sqltypes.h, sqlucode.h) are included
# only below src/odbc/, SQLite's sqlite3.h only below src/sqlite/; the shared
# layer and the public headers include neither, nor a header of an engine's
# folder, which would bring the engine's headers with it. Run as a script:
#
#   cmake -DDB_DIR=<the db folder> -P cmake/EngineIncludes.cmake
#
# It names every include that breaks the rule and fails, or says nothing.
if(NOT DB_DIR OR NOT IS_DIRECTORY "${DB_DIR}")
  message(FATAL_ERROR "EngineIncludes.cmake: DB_DIR must name the db folder")
endif()

# Each rule: what an include names, the only folder that may include it, and
# the words of the finding.
set(rule_names odbc_headers sqlite_header odbc_folder sqlite_folder)
set(odbc_headers_include "[<\"]([^<>\"]*/)?(sql|sqlext|sqltypes|sqlucode)\\.h[>\"]")
set(odbc_headers_folder "src/odbc/")
set(odbc_headers_what "the ODBC headers belong to src/odbc/")
set(sqlite_header_include "[<\"]([^<>\"]*/)?sqlite3\\.h[>\"]")
set(sqlite_header_folder "src/sqlite/")
set(sqlite_header_what "SQLite's header belongs to src/sqlite/")
set(odbc_folder_include "[<\"]odbc/")
set(odbc_folder_folder "src/odbc/")
set(odbc_folder_what "a header of src/odbc/ outside it")
set(sqlite_folder_include "[<\"]sqlite/")
set(sqlite_folder_folder "src/sqlite/")
set(sqlite_folder_what "a header of src/sqlite/ outside it")

file(GLOB_RECURSE sources RELATIVE "${DB_DIR}" "${DB_DIR}/*.h" "${DB_DIR}/*.hpp" "${DB_DIR}/*.c"
     "${DB_DIR}/*.cpp")
list(SORT sources)
set(broken "")
foreach(source IN LISTS sources)
  file(STRINGS "${DB_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    foreach(rule IN LISTS rule_names)
      string(FIND "${source}" "${${rule}_folder}" inside)
      if(line MATCHES "${${rule}_include}" AND NOT inside EQUAL 0)
        string(APPEND broken "\n  ${source}: ${line} (${${rule}_what})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(broken)
  message(FATAL_ERROR "An engine's headers are included outside its folder of ${DB_DIR}:${broken}")
endif()
