# Warnings for our own targets only; system headers stay quiet.
add_library(sb_warnings INTERFACE)
target_compile_options(sb_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
  -Woverloaded-virtual -Wformat=2)
# CI turns them into errors, so a warning from either compiler stops the build.
option(SB_WERROR "Treat warnings in our own code as errors" OFF)
if(SB_WERROR)
  target_compile_options(sb_warnings INTERFACE -Werror)
endif()
