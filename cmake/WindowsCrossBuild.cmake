# Builds the Windows side (the .aex and the programs that check it under
# Wine) as a sub-build with the mingw-w64 toolchain, from the same sources.
include(ExternalProject)

set(ZQ_WINDOWS_BINARY_DIR ${CMAKE_BINARY_DIR}/windows)
ExternalProject_Add(windows_build
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${ZQ_WINDOWS_BINARY_DIR}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DZQ_HOST_CXX=${CMAKE_CXX_COMPILER}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  USES_TERMINAL_BUILD ON)

set(ZQ_AEX ${ZQ_WINDOWS_BINARY_DIR}/src/${ZQ_MODULE_NAME}.aex)
