# Runs bench/run for ITEMS items on both engines and on the SQL Server path
# with the binaries of this build and checks that it ended normally, printed
# the row of figures of each engine and of the SQL Server path for that size,
# and found Reports.sum and the peer's records identical, and the SQL Server
# path's Reports.sum the native run's.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env
    SCHEDCONV_BIN=${SCHEDCONV_BIN} BENCH_GENERATOR=${BENCH_GENERATOR} BENCH_ENGINE=both
    BENCH_SQLSERVER=1 BENCH_TDS_SESSION=${BENCH_TDS_SESSION}
    bash ${BENCH_RUN} ${ITEMS}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors)
message("${output}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "bench/run ${ITEMS} ended with ${result}:\n${errors}")
endif()

# items, engine, records, two medians of wall-clock time and their ratio, two
# medians of processor time and their ratio, two peaks, whether the outputs
# agree.
set(number "[0-9]+\\.[0-9]+")
set(figures "${number} +${number} +${number} +${number} +${number} +${number} +${number} +${number}")
foreach(engine native odbc)
  set(row " *${ITEMS} +${engine} +[1-9][0-9]* +${figures} +(yes|no)\n")
  if(NOT output MATCHES "${row}")
    message(FATAL_ERROR "bench/run ${ITEMS} printed no row of figures for ${ITEMS} items (${engine})")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL "yes")
    message(FATAL_ERROR
      "Reports.sum of schedconv (${engine}) and the peer's records differ for ${ITEMS} items")
  endif()
endforeach()
# items, records, the same eight figures, whether Reports.sum is the native one.
if(NOT output MATCHES " *${ITEMS} +[1-9][0-9]* +${figures} +(yes|no)\n")
  message(FATAL_ERROR "bench/run ${ITEMS} printed no row of figures for the SQL Server path")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL "yes")
  message(FATAL_ERROR "Reports.sum of the SQL Server path differs from the native run's")
endif()
if(NOT output MATCHES "machine: [0-9]+ CPUs")
  message(FATAL_ERROR "bench/run ${ITEMS} did not name the machine")
endif()
