# Installs the build into an empty prefix, then runs the installed command
# from there, with the build folder out of reach: --version and a render;
# the Python module imports from the prefix's Python path and renders.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(installed bin/pantoglide bin/pantoglide-test-cluster lib/pantoglide/pantoglide_commands.so lib/pantoglide/ZQ_Pantoglide.so lib/pantoglide/ZQ_Pantoglide.pipl
                  share/kdenlive/effects/frei0r_pantoglide.xml
                  share/shotcut/qml/filters/pantoglide/meta.qml
                  share/shotcut/qml/filters/pantoglide/ui.qml)
  if(NOT EXISTS ${PREFIX}/${installed})
    message(FATAL_ERROR "${installed} was not installed")
  endif()
endforeach()
if(NOT EXISTS ${PREFIX}/${PYTHON_DIR}/pantoglide.pyi)
  message(FATAL_ERROR "the Python module's type stub was not installed")
endif()
file(GLOB frei0r_filter ${PREFIX}/lib*/frei0r-1/pantoglide.so ${PREFIX}/lib/*/frei0r-1/pantoglide.so)
if(NOT frei0r_filter)
  message(FATAL_ERROR "the frei0r filter was not installed into a frei0r-1 folder")
endif()

execute_process(COMMAND ${PREFIX}/bin/pantoglide --version
  OUTPUT_VARIABLE version RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT version MATCHES "ZQ Pantoglide 1\\.0\\.0" OR
   NOT version MATCHES "${PREFIX}/lib/pantoglide/ZQ_Pantoglide.so")
  message(FATAL_ERROR "--version from the prefix said: ${version}")
endif()
execute_process(COMMAND ${PREFIX}/bin/pantoglide render ${PICTURE} ${PREFIX}/moved.png
                        --distance 10.5 --direction 45 --tiling mirror
  OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT EXISTS ${PREFIX}/moved.png)
  message(FATAL_ERROR "a render from the prefix failed: ${said}")
endif()
execute_process(COMMAND ${PREFIX}/bin/pantoglide info OUTPUT_VARIABLE info RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT info MATCHES "PiPL \\(" OR info MATCHES "none found")
  message(FATAL_ERROR "pantoglide info from the prefix said: ${info}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${PREFIX}/${PYTHON_DIR}
                        ${PYTHON} -c "import numpy, pantoglide
moved = pantoglide.render(numpy.full((2, 3, 4), 255, numpy.uint8), distance=1, tiling=\"off\")
print(pantoglide.__file__, moved[:, :, 3].tolist())"
  OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT said MATCHES "^${PREFIX}/${PYTHON_DIR}/pantoglide" OR
   NOT said MATCHES "\\[\\[0, 255, 255\\], \\[0, 255, 255\\]\\]")
  message(FATAL_ERROR "the installed Python module said: ${said}")
endif()
message(STATUS "installed and ran from ${PREFIX}: ${version}")
file(REMOVE_RECURSE ${PREFIX})
