# Installation and packages: both programs, the README and an example
# registry file; on Linux also the copyright file, the changelog and the
# manual pages. On Linux the usual places below the prefix and a .deb; for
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

# What Debian asks of a package beside the programs: the copyright file, the
# changelog and a manual page for each program, the last two compressed as
# Debian keeps them (gzip -9, no name or time stamp in the header). They are
# made when the build is configured, so that a package of any set of built
# targets holds them.
if(NOT WIN32)
  find_program(SCHEDCONV_GZIP gzip REQUIRED)
  set(schedconv_debian_dir ${CMAKE_BINARY_DIR}/debian-files)
  function(schedconv_debian_gzip template name)
    configure_file(${template} ${schedconv_debian_dir}/${name} @ONLY)
    execute_process(COMMAND ${SCHEDCONV_GZIP} -9 -n -c ${schedconv_debian_dir}/${name}
                    OUTPUT_FILE ${schedconv_debian_dir}/${name}.gz COMMAND_ERROR_IS_FATAL ANY)
  endfunction()
  schedconv_debian_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog.in changelog)
  schedconv_debian_gzip(${PROJECT_SOURCE_DIR}/packaging/man/schedconv.1.in schedconv.1)
  schedconv_debian_gzip(${PROJECT_SOURCE_DIR}/packaging/man/schedconv-inspect.1.in
                        schedconv-inspect.1)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${schedconv_debian_dir}/changelog.gz
          DESTINATION ${schedconv_doc_dir})
  install(FILES ${schedconv_debian_dir}/schedconv.1.gz ${schedconv_debian_dir}/schedconv-inspect.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_PACKAGE_NAME schedconv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "schedconv developers")
# Debian reads at most 80 characters of the summary and of each line of the
# description.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "schedule hand-off converter of a cost-estimating host")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "schedconv hands an estimate's schedule to the scheduler: it reads the host's\n"
    "settings and area selection, rebuilds the summary table in the project\n"
    "database and writes the summary and header files the scheduler reads.\n"
    "schedconv-inspect shows those files as named columns and checks a project\n"
    "directory the way the converter would find it.")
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
