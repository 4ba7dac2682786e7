# Flags every target shares. The pixel maths must follow its written order of
# operations, so no fused multiply-add and never fast-math, on every compiler
# and target.
add_compile_options(-ffp-contract=off -fno-fast-math)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Werror)
endif()

# Sanitizer builds: "address" adds undefined-behaviour checks (float-to-int
# overflow included, nothing recoverable) and, with clang, libFuzzer
# coverage for the fuzz targets; "thread" finds data races.
set(ZQ_SANITIZE "" CACHE STRING "Sanitizer build: empty, address or thread")
if(ZQ_SANITIZE STREQUAL "address")
  set(zq_sanitizers -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all)
  add_compile_options(${zq_sanitizers} -fno-omit-frame-pointer -g)
  add_link_options(${zq_sanitizers})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options(-fsanitize=fuzzer-no-link)
    set(ZQ_FUZZ ON)
  endif()
elseif(ZQ_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=thread)
elseif(NOT ZQ_SANITIZE STREQUAL "")
  message(FATAL_ERROR "ZQ_SANITIZE must be empty, address or thread")
endif()
