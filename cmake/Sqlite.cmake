# SQLite's own library, the engine of the embedded project database.
#
# Linux links Debian's libsqlite3. Debian ships no SQLite for mingw-w64, so the
# Windows build compiles the amalgamation that scripts/fetch-sqlite-source
# makes from Debian's sqlite3 source package of the same version, kept in the
# build tree and prepared once. Both provide the target SQLite::SQLite3.
if(NOT WIN32)
  find_package(SQLite3 REQUIRED)
  return()
endif()

set(SCHEDCONV_SQLITE_SOURCE_DIR ${CMAKE_BINARY_DIR}/sqlite CACHE PATH
  "Folder holding SQLite's amalgamation (sqlite3.c, sqlite3.h) for the Windows build")
if(NOT EXISTS ${SCHEDCONV_SQLITE_SOURCE_DIR}/sqlite3.c)
  message(STATUS "Preparing SQLite's source in ${SCHEDCONV_SQLITE_SOURCE_DIR}")
  execute_process(
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch-sqlite-source ${SCHEDCONV_SQLITE_SOURCE_DIR}
    RESULT_VARIABLE fetch_result)
  if(NOT fetch_result EQUAL 0)
    message(FATAL_ERROR "Could not prepare SQLite's source for the Windows build "
      "(scripts/fetch-sqlite-source ${SCHEDCONV_SQLITE_SOURCE_DIR} failed)")
  endif()
endif()
file(READ ${SCHEDCONV_SQLITE_SOURCE_DIR}/VERSION SCHEDCONV_SQLITE_VERSION)
string(STRIP "${SCHEDCONV_SQLITE_VERSION}" SCHEDCONV_SQLITE_VERSION)
message(STATUS "SQLite for Windows: Debian source ${SCHEDCONV_SQLITE_VERSION}")

enable_language(C)
add_library(schedconv_sqlite3 STATIC ${SCHEDCONV_SQLITE_SOURCE_DIR}/sqlite3.c)
target_include_directories(schedconv_sqlite3 SYSTEM PUBLIC ${SCHEDCONV_SQLITE_SOURCE_DIR})
# The options of Debian's library that change what SQL sees, so both builds
# answer the same statements alike; extensions are never loaded here.
target_compile_definitions(schedconv_sqlite3 PRIVATE
  SQLITE_THREADSAFE=1
  SQLITE_MAX_VARIABLE_NUMBER=250000
  SQLITE_DEFAULT_RECURSIVE_TRIGGERS=1
  SQLITE_ENABLE_MATH_FUNCTIONS
  SQLITE_LIKE_DOESNT_MATCH_BLOBS
  SQLITE_SECURE_DELETE
  SQLITE_OMIT_LOAD_EXTENSION)
# Third-party code: compiled as its authors ship it, without the project's
# warnings.
target_compile_options(schedconv_sqlite3 PRIVATE -w)
add_library(SQLite::SQLite3 ALIAS schedconv_sqlite3)
