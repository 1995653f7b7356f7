# The close-latency benchmark's arguments (ctest -P): --help prints the usage
# and the state names and runs nothing; an argument that is no flag, number
# or state is an error that names it and lists the states, and nothing runs.
# A run of the game would take seconds and write "not reached": the bound
# here only limits a failure's time.
foreach(arguments "--help" "-h" "2;--help")
  execute_process(COMMAND ${PROGRAM} ${arguments} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err
                  TIMEOUT 120)
  if(NOT code EQUAL 0 OR NOT out MATCHES "usage: bench_close_latency" OR NOT out MATCHES "states:.* menu .*shift"
     OR out MATCHES "not reached")
    message(FATAL_ERROR "${arguments}: exit ${code}, printed:\n${out}${err}")
  endif()
endforeach()
foreach(arguments "--hlep" "1;menu;nosuch" "--slow-fsync")
  execute_process(COMMAND ${PROGRAM} ${arguments} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err
                  TIMEOUT 120)
  list(GET arguments -1 wrong)
  if(NOT code EQUAL 2 OR NOT err MATCHES "bench_close_latency: ${wrong}: " OR NOT err MATCHES "states:.* menu .*shift"
     OR out MATCHES "not reached")
    message(FATAL_ERROR "${arguments}: exit ${code}, printed:\n${out}${err}")
  endif()
endforeach()
