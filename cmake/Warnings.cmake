# Strict warnings for every target of the project. The presets and CI treat
# them as errors; a plain configure (a packager's build, another compiler
# version) only shows them, so that a new compiler's new warning cannot stop
# a build of released sources.
option(SCHEDCONV_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)

function(schedconv_warnings target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE
      -Wall -Wextra -Wpedantic
      -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast
      -Wnon-virtual-dtor -Woverloaded-virtual -Wnull-dereference
      -Wformat=2 -Wimplicit-fallthrough -Wcast-qual -Wundef)
    if(SCHEDCONV_WARNINGS_AS_ERRORS)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  elseif(MSVC)
    target_compile_options(${target} PRIVATE /W4)
    if(SCHEDCONV_WARNINGS_AS_ERRORS)
      target_compile_options(${target} PRIVATE /WX)
    endif()
  endif()
endfunction()

# A library of one folder: sources listed by the caller, public headers in include/.
function(schedconv_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  schedconv_warnings(${name})
endfunction()
