# SQLite's own library, the engine of the embedded project database.
#
# Both builds compile the same SQLite into the program: the amalgamation that
# scripts/fetch-sqlite-source makes from Debian's sqlite3 source package of the
# version the machine's libsqlite3 has, prepared once in build/sqlite and kept
# there for every build tree. Debian ships no SQLite for mingw-w64, so the
# Windows build has no other way; on Linux the engine compiled into the program
# runs the hand-off's statements faster than Debian's shared library does
# (docs/benchmark.md), and it is the engine the Windows build runs. With
# SCHEDCONV_BUNDLED_SQLITE=OFF the Linux build links Debian's libsqlite3
# instead and needs nothing fetched. Either way the target is SQLite::SQLite3.
option(SCHEDCONV_BUNDLED_SQLITE
  "Compile SQLite from Debian's source package into the program (OFF: link the system's libsqlite3)" ON)
if(NOT SCHEDCONV_BUNDLED_SQLITE)
  if(WIN32)
    message(FATAL_ERROR "The Windows build has no system SQLite: SCHEDCONV_BUNDLED_SQLITE must be ON")
  endif()
  find_package(SQLite3 REQUIRED)
  message(STATUS "SQLite: the system's library ${SQLite3_VERSION}")
  return()
endif()

set(SCHEDCONV_SQLITE_SOURCE_DIR ${PROJECT_SOURCE_DIR}/build/sqlite CACHE PATH
  "Folder of SQLite's amalgamation (sqlite3.c, sqlite3.h), prepared there by scripts/fetch-sqlite-source")
# Run at every configure: the script does nothing while the folder holds the
# amalgamation of the installed libsqlite3-dev's version, and prepares it again
# after an update of Debian's sqlite3.
execute_process(
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch-sqlite-source ${SCHEDCONV_SQLITE_SOURCE_DIR}
  RESULT_VARIABLE fetch_result)
if(NOT fetch_result EQUAL 0)
  message(FATAL_ERROR "Could not prepare SQLite's source "
    "(scripts/fetch-sqlite-source ${SCHEDCONV_SQLITE_SOURCE_DIR} failed); "
    "on Linux, SCHEDCONV_BUNDLED_SQLITE=OFF links the system's libsqlite3 instead")
endif()
file(READ ${SCHEDCONV_SQLITE_SOURCE_DIR}/VERSION SCHEDCONV_SQLITE_VERSION)
string(STRIP "${SCHEDCONV_SQLITE_VERSION}" SCHEDCONV_SQLITE_VERSION)
message(STATUS "SQLite: compiled from Debian source ${SCHEDCONV_SQLITE_VERSION}")

enable_language(C)
add_library(schedconv_sqlite3 STATIC ${SCHEDCONV_SQLITE_SOURCE_DIR}/sqlite3.c)
target_include_directories(schedconv_sqlite3 SYSTEM PUBLIC ${SCHEDCONV_SQLITE_SOURCE_DIR})
# The options of Debian's library that change what SQL sees, so the program
# answers statements as the system's library and the sqlite3 shell do;
# extensions are never loaded here.
target_compile_definitions(schedconv_sqlite3 PRIVATE
  SQLITE_THREADSAFE=1
  SQLITE_MAX_VARIABLE_NUMBER=250000
  SQLITE_DEFAULT_RECURSIVE_TRIGGERS=1
  SQLITE_ENABLE_MATH_FUNCTIONS
  SQLITE_LIKE_DOESNT_MATCH_BLOBS
  SQLITE_SECURE_DELETE
  SQLITE_OMIT_LOAD_EXTENSION)
if(NOT WIN32)
  # What the configure step of Debian's build finds in glibc: pread and
  # pwrite instead of a seek before each read and write, fdatasync, usleep
  # for the busy wait's short steps, and the rest of its answers. Debian's
  # library also reads file names beginning with "file:" as URIs; the
  # program's engine hands such relative paths over as "./file:..." so both
  # forms of the library open the same file.
  target_compile_definitions(schedconv_sqlite3 PRIVATE
    HAVE_PREAD=1 HAVE_PWRITE=1 HAVE_FDATASYNC=1 HAVE_USLEEP=1 HAVE_LOCALTIME_R=1
    HAVE_GMTIME_R=1 HAVE_ISNAN=1 HAVE_STRCHRNUL=1 HAVE_MALLOC_H=1 HAVE_MALLOC_USABLE_SIZE=1
    HAVE_POSIX_FALLOCATE=1 SQLITE_USE_URI=1)
  find_package(Threads REQUIRED)
  target_link_libraries(schedconv_sqlite3 PUBLIC Threads::Threads m)
endif()
# Third-party code: compiled as its authors ship it, without the project's
# warnings.
target_compile_options(schedconv_sqlite3 PRIVATE -w)
add_library(SQLite::SQLite3 ALIAS schedconv_sqlite3)
