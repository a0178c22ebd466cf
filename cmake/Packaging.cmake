# Installation and packages: both programs, the README and an example
# registry file. On Linux the usual places below the prefix and a .deb; for
# Windows a .zip holding everything side by side.
include(GNUInstallDirs)

# Installing and packing need the two programs only, not every target.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

if(WIN32)
  set(schedconv_program_dir .)
  set(schedconv_doc_dir .)
  set(schedconv_example_dir .)
  set(schedconv_registry_example ${PROJECT_SOURCE_DIR}/packaging/registry-windows.reg)
else()
  set(schedconv_program_dir ${CMAKE_INSTALL_BINDIR})
  set(schedconv_doc_dir ${CMAKE_INSTALL_DOCDIR})
  set(schedconv_example_dir ${CMAKE_INSTALL_DOCDIR}/examples)
  set(schedconv_registry_example ${PROJECT_SOURCE_DIR}/packaging/registry-posix.reg)
endif()

install(TARGETS schedconv schedconv-inspect RUNTIME DESTINATION ${schedconv_program_dir})
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${schedconv_doc_dir})
install(FILES ${schedconv_registry_example} DESTINATION ${schedconv_example_dir}
        RENAME registry.reg)

set(CPACK_PACKAGE_NAME schedconv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "schedconv developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Schedule hand-off converter of a cost-estimating host, and a reader of its hand-off files")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "schedconv hands an estimate's schedule to the scheduler: it reads the host's settings and "
    "area selection, rebuilds the summary table in the project database and writes the summary "
    "and header files the scheduler reads. schedconv-inspect shows those files as named columns "
    "and checks a project directory the way the converter would find it.")
set(CPACK_PACKAGE_CONTACT "schedconv developers <schedconv@example.org>")
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x86_64)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # The libraries the programs link (the ODBC driver manager among them),
  # found by dpkg-shlibdeps in the binaries themselves.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The drivers the ODBC driver manager loads: SQLite's for the projects'
  # own databases, FreeTDS for SQL Server.
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "tdsodbc, libsqliteodbc")
endif()
include(CPack)
