# Runs the conformance scenarios on this build's module and compares them
# with the recorded digests, line by line. Every build checks them (the
# sanitizer and debug builds too); the Windows module is compared under
# Wine by windows/compare_conformance.cmake.
#
# After a change that is meant to move pixels, record the new digests with
#   build/dev/tests/conformance/conformance build/dev/src/ZQ_Pantoglide.so \
#     > tests/conformance/digests.txt
foreach(var RUNNER MODULE GOLDEN)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
execute_process(COMMAND ${RUNNER} ${MODULE} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the conformance runner failed (${rc})")
endif()
file(READ ${GOLDEN} golden)
string(REGEX MATCHALL "[^\n]+" got_lines "${out}")
string(REGEX MATCHALL "[^\n]+" golden_lines "${golden}")
list(LENGTH golden_lines count)
list(LENGTH got_lines got_count)
if(NOT count EQUAL got_count OR count EQUAL 0)
  message(FATAL_ERROR "scenario counts differ: recorded ${count}, rendered ${got_count}")
endif()
set(mismatches 0)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET golden_lines ${i} g)
  list(GET got_lines ${i} l)
  if(NOT g STREQUAL l)
    math(EXPR mismatches "${mismatches} + 1")
    message(STATUS "differs: recorded '${g}' rendered '${l}'")
  endif()
endforeach()
if(mismatches GREATER 0)
  message(FATAL_ERROR "${mismatches} of ${count} renders differ from ${GOLDEN}")
endif()
message(STATUS "${count} renders match the recorded digests")
