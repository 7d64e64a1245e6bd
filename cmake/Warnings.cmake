# Warnings for our own targets only; system headers stay quiet.
add_library(sb_warnings INTERFACE)
target_compile_options(sb_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
  -Woverloaded-virtual -Wformat=2)
# GCC 12 at -O3 reports overlapping or overflowing copies inside libstdc++'s string and vector
# code that cannot happen (known false positives of that release, from inlining); GCC 13 and
# clang do not, and the default build keeps both warnings.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(sb_warnings INTERFACE $<$<CONFIG:Release>:-Wno-restrict -Wno-stringop-overflow>)
endif()
# CI turns them into errors, so a warning from either compiler stops the build.
option(SB_WERROR "Treat warnings in our own code as errors" OFF)
if(SB_WERROR)
  target_compile_options(sb_warnings INTERFACE -Werror)
endif()
