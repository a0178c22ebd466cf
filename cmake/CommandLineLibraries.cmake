# CLI11 for the command line and {fmt} for the tables of schedconv-inspect,
# both used header-only so that neither build links a library for them.
if(CMAKE_CROSSCOMPILING)
  # The mingw-w64 sysroot has neither. Their headers come from the build
  # machine's Debian packages, copied into the build tree on their own so that
  # nothing else of the build machine's /usr/include reaches the Windows build.
  find_path(SCHEDCONV_CLI11_INCLUDE CLI/CLI.hpp PATHS /usr/include
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  find_path(SCHEDCONV_FMT_INCLUDE fmt/format.h PATHS /usr/include
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(schedconv_host_headers ${CMAKE_BINARY_DIR}/host-headers)
  file(COPY ${SCHEDCONV_CLI11_INCLUDE}/CLI ${SCHEDCONV_FMT_INCLUDE}/fmt
       DESTINATION ${schedconv_host_headers})
  add_library(schedconv_cli_libraries INTERFACE)
  target_include_directories(schedconv_cli_libraries SYSTEM INTERFACE ${schedconv_host_headers})
  target_compile_definitions(schedconv_cli_libraries INTERFACE FMT_HEADER_ONLY=1)
else()
  find_package(CLI11 CONFIG REQUIRED)
  find_package(fmt CONFIG REQUIRED)
  add_library(schedconv_cli_libraries INTERFACE)
  target_link_libraries(schedconv_cli_libraries INTERFACE CLI11::CLI11 fmt::fmt-header-only)
endif()
