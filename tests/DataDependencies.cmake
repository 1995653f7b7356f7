# Checks, in the Ninja build graph, that building a test program alone also
# builds the targets that make what it reads at run time: for each program
# of PROGRAMS, every target of NEEDED must be among its inputs (directly or
# through other targets).
#   cmake -DNINJA=... -DBUILD_DIR=... -DPROGRAMS=a;b -DNEEDED=t1;t2 -P DataDependencies.cmake
cmake_minimum_required(VERSION 3.16)
set(failed FALSE)
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND ${NINJA} -C ${BUILD_DIR} -t inputs ${program}
                  OUTPUT_VARIABLE inputs ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "ninja -t inputs ${program} failed: ${errors}")
  endif()
  string(REPLACE "\n" ";" inputs "${inputs}")
  foreach(needed IN LISTS NEEDED)
    # A target's node is its name, in a sub-folder's name or the file it makes.
    set(found FALSE)
    foreach(input IN LISTS inputs)
      if(input STREQUAL needed OR input MATCHES "/${needed}$")
        set(found TRUE)
        break()
      endif()
    endforeach()
    if(NOT found)
      message(SEND_ERROR "${program} can be built without ${needed}, whose output it reads")
      set(failed TRUE)
    endif()
  endforeach()
endforeach()
if(NOT failed)
  message(STATUS "every program builds what it reads")
endif()
