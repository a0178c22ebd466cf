# Installation and packages: both programs, the README and the pages of docs/
# a user reads, the example registry files and the examples a project is made
# from (the tables a project database must have, and the demo project); on
# Linux also the copyright file, the changelog and the manual pages, and for
# Windows the Windows page as its quick start.
# On Linux the usual places below the prefix and a .deb; for Windows a .zip
# holding everything in one folder, the examples in a folder of their own.
include(GNUInstallDirs)

# Installing and packing need the two programs only, not every target.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

if(WIN32)
  set(schedconv_program_dir .)
  set(schedconv_doc_dir .)
  set(schedconv_example_dir examples)
else()
  set(schedconv_program_dir ${CMAKE_INSTALL_BINDIR})
  set(schedconv_doc_dir ${CMAKE_INSTALL_DOCDIR})
  set(schedconv_example_dir ${CMAKE_INSTALL_DOCDIR}/examples)
endif()

install(TARGETS schedconv schedconv-inspect RUNTIME DESTINATION ${schedconv_program_dir})
# The pages of docs/ that a user of the programs reads; the others are the
# developers' (the layout, the Windows build, the benchmark) and the Windows
# page, which the .zip holds as its quick start.
set(SCHEDCONV_USER_PAGES configuration embedded-database handoff-files making-a-project
    schedconv-inspect security troubleshooting)
# The schema the tests and the demo make their databases with, and the demo
# project as the host leaves it.
install(FILES ${PROJECT_SOURCE_DIR}/tests/fixtures/estimate_schema.sql
        DESTINATION ${schedconv_example_dir} RENAME schema.sql)
install(FILES ${PROJECT_SOURCE_DIR}/demo/estimate.sql ${PROJECT_SOURCE_DIR}/demo/sch0000.tmp
              ${PROJECT_SOURCE_DIR}/demo/sch0001.tmp
        DESTINATION ${schedconv_example_dir}/demo)

if(WIN32)
  # What a Windows user reads and imports, made when the build is configured
  # as Windows writes them: the quick start with CR LF line ends, and the
  # registry files as the registry editor exports them (UTF-16LE with a
  # byte order mark, CR LF), machine-wide and per-user apart.
  find_program(SCHEDCONV_ICONV iconv REQUIRED NO_CMAKE_FIND_ROOT_PATH)
  set(schedconv_windows_dir ${CMAKE_BINARY_DIR}/windows-files)
  # The template's text with CR LF line ends, in `variable`.
  function(schedconv_windows_lines template name variable)
    configure_file(${template} ${schedconv_windows_dir}/${name}.lf @ONLY)
    file(READ ${schedconv_windows_dir}/${name}.lf text)
    string(REPLACE "\n" "\r\n" text "${text}")
    set(${variable} "${text}" PARENT_SCOPE)
  endfunction()
  function(schedconv_registry_export template name)
    schedconv_windows_lines(${template} ${name} text)
    string(ASCII 239 187 191 mark)  # U+FEFF in UTF-8: the byte order mark once converted
    file(WRITE ${schedconv_windows_dir}/${name}.marked "${mark}${text}")
    execute_process(COMMAND ${SCHEDCONV_ICONV} -f UTF-8 -t UTF-16LE
                            ${schedconv_windows_dir}/${name}.marked
                    OUTPUT_FILE ${schedconv_windows_dir}/${name} COMMAND_ERROR_IS_FATAL ANY)
  endfunction()
  # The Windows page as the quick start, and the pages it links to in the
  # folder docs, all with CR LF; the quick start sits above that folder, so
  # its links to the other pages lead into it. Editing a page configures again.
  function(schedconv_windows_page page name)
    set(source ${PROJECT_SOURCE_DIR}/docs/${page}.md)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    file(READ ${source} text)
    if(ARGN)
      string(REGEX REPLACE "\\]\\(([a-z-]+\\.md)" "](${ARGN}/\\1" text "${text}")
    endif()
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${schedconv_windows_dir}/${name} "${text}")
  endfunction()
  schedconv_windows_page(windows QUICKSTART.txt docs)
  foreach(page ${SCHEDCONV_USER_PAGES})
    schedconv_windows_page(${page} docs/${page}.md)
    install(FILES ${schedconv_windows_dir}/docs/${page}.md DESTINATION ${schedconv_doc_dir}/docs)
  endforeach()
  schedconv_registry_export(${PROJECT_SOURCE_DIR}/packaging/windows/schedconv-machine.reg
                            schedconv-machine.reg)
  schedconv_registry_export(${PROJECT_SOURCE_DIR}/packaging/windows/schedconv-user.reg
                            schedconv-user.reg)
  install(FILES ${schedconv_windows_dir}/QUICKSTART.txt ${schedconv_windows_dir}/schedconv-machine.reg
                ${schedconv_windows_dir}/schedconv-user.reg
          DESTINATION ${schedconv_doc_dir})
else()
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/registry-posix.reg
          DESTINATION ${schedconv_example_dir} RENAME registry.reg)
endif()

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
  # The README and the user's pages, compressed as Debian keeps documentation;
  # editing one configures again.
  function(schedconv_debian_page source name)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    get_filename_component(folder ${schedconv_debian_dir}/${name} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    execute_process(COMMAND ${SCHEDCONV_GZIP} -9 -n -c ${source}
                    OUTPUT_FILE ${schedconv_debian_dir}/${name}.gz COMMAND_ERROR_IS_FATAL ANY)
  endfunction()
  schedconv_debian_page(${PROJECT_SOURCE_DIR}/README.md README.md)
  install(FILES ${schedconv_debian_dir}/README.md.gz DESTINATION ${schedconv_doc_dir})
  foreach(page ${SCHEDCONV_USER_PAGES})
    schedconv_debian_page(${PROJECT_SOURCE_DIR}/docs/${page}.md docs/${page}.md)
    install(FILES ${schedconv_debian_dir}/docs/${page}.md.gz DESTINATION ${schedconv_doc_dir}/docs)
  endforeach()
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
