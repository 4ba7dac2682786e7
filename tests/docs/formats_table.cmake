# docs/formats.md's table of formats is what `pantoglide formats` prints:
# the command's table of formats is the one place the facts live.
execute_process(COMMAND ${PANTOGLIDE} formats OUTPUT_VARIABLE table RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pantoglide formats failed (${status})")
endif()
file(READ ${MANUAL} manual)
string(FIND "${manual}" "${table}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${MANUAL} does not hold the table `pantoglide formats` prints: "
                      "put that command's output in place of the old table")
endif()
