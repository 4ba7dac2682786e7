# Flags every target shares. The pixel maths must follow its written order of
# operations, so no fused multiply-add and never fast-math, on every compiler
# and target.
add_compile_options(-ffp-contract=off -fno-fast-math)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Werror)
endif()
