# The race check's judge (tools/tsan-reports.sh) over each log of
# tests/fixtures/tsan/: a log named left-out-* holds only reports the OpenGL
# driver makes about itself, which the judge leaves out, cut off before their
# SUMMARY line or not; one named reported-* holds a report it must print and
# fail on (a race with our code on one side, one inside another library, a
# lock cycle through our lock, a report of ours cut off by the next report or
# by the log's end, one of the driver cut off before all its stacks came or
# of a kind whose stacks the judge does not count, such as a use after free,
# or one of UndefinedBehaviorSanitizer).
# Run with -DSOURCE_DIR=<the repository's top>.
file(GLOB logs "${SOURCE_DIR}/tests/fixtures/tsan/*.log")
if(NOT logs)
  message(FATAL_ERROR "no logs in ${SOURCE_DIR}/tests/fixtures/tsan")
endif()
foreach(log ${logs})
  get_filename_component(name "${log}" NAME)
  execute_process(COMMAND bash "${SOURCE_DIR}/tools/tsan-reports.sh" "${log}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output)
  if(name MATCHES "^left-out-")
    set(expected 0)
  else()
    set(expected 1)
  endif()
  if(NOT result EQUAL expected)
    message(SEND_ERROR "${name}: the judge answered ${result}, not ${expected}:\n${output}")
  endif()
endforeach()
