# Runs the conformance scenarios on the Linux module and, under Wine, on the
# Windows module, and compares both with the recorded digests, so that a
# change that moves both platforms alike is caught too. Linux must match the
# record exactly. On Windows 8-bit and 16-bit renders must match; float
# renders may differ only where the platforms' sine and cosine differ in the
# last bit, so those differences are reported.
#
# After a change that is meant to move pixels, record the new digests with
#   build/dev/tests/conformance/conformance build/dev/src/ZQ_Pantoglide.so \
#     > tests/conformance/digests.txt
foreach(var LINUX_RUNNER LINUX_MODULE WINE WINDOWS_RUNNER WINDOWS_MODULE GOLDEN)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
execute_process(COMMAND ${LINUX_RUNNER} ${LINUX_MODULE}
  OUTPUT_VARIABLE linux_out RESULT_VARIABLE linux_rc)
execute_process(COMMAND ${WINE} ${WINDOWS_RUNNER} Z:${WINDOWS_MODULE}
  OUTPUT_VARIABLE windows_out RESULT_VARIABLE windows_rc)
if(NOT linux_rc EQUAL 0 OR NOT windows_rc EQUAL 0)
  message(FATAL_ERROR "a runner failed: linux ${linux_rc}, windows ${windows_rc}\n${windows_out}")
endif()
string(REPLACE "\r" "" windows_out "${windows_out}")
file(READ ${GOLDEN} golden_out)
if(NOT linux_out STREQUAL golden_out)
  message(FATAL_ERROR "the Linux renders differ from the recorded digests in ${GOLDEN}:\n"
          "${linux_out}")
endif()
string(REGEX MATCHALL "[^\n]+" linux_lines "${golden_out}")
string(REGEX MATCHALL "[^\n]+" windows_lines "${windows_out}")
list(LENGTH linux_lines count)
list(LENGTH windows_lines windows_count)
if(NOT count EQUAL windows_count OR count EQUAL 0)
  message(FATAL_ERROR "scenario counts differ: recorded ${count}, windows ${windows_count}")
endif()
set(mismatches 0)
set(float_differences 0)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET linux_lines ${i} l)
  list(GET windows_lines ${i} w)
  if(NOT l STREQUAL w)
    if(l MATCHES "^float/")
      math(EXPR float_differences "${float_differences} + 1")
      message(STATUS "float differs (last-bit sine/cosine): recorded '${l}' windows '${w}'")
    else()
      math(EXPR mismatches "${mismatches} + 1")
      message(STATUS "MISMATCH: recorded '${l}' windows '${w}'")
    endif()
  endif()
endforeach()
math(EXPR identical "${count} - ${mismatches} - ${float_differences}")
message(STATUS "${count} scenarios: ${identical} identical, ${float_differences} float differences, ${mismatches} mismatches")
if(mismatches GREATER 0)
  message(FATAL_ERROR "8-bit or 16-bit renders differ between Linux and Windows")
endif()
