# Fails if the AVX2 samplers' object defines code the linker could share
# with other objects (weak or global functions besides its sampler set): an
# inline function compiled there with AVX2 could then replace the baseline
# copy and run on a processor without AVX2. Data (tables, the type
# descriptions sanitizers add) may be shared: it holds no instructions.
execute_process(COMMAND nm --defined-only ${OBJECTS} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${OBJECTS}")
endif()
string(REGEX MATCH "samplers_avx2[^\n]*:\n([^:\n]*\n)*" avx2 "${symbols}")
if(avx2 STREQUAL "")
  message(FATAL_ERROR "no samplers_avx2 object among ${OBJECTS}")
endif()
string(REGEX MATCHALL "\n[0-9a-f]+ [TWi] [^\n]*" shared "${avx2}")
if(shared)
  message(FATAL_ERROR "the AVX2 object shares code:${shared}")
endif()
message(STATUS "the AVX2 object shares no code")
