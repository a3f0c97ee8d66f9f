# Every target of ours compiles with the same warnings; third-party headers come in as system
# includes, so their warnings stay theirs.
add_compile_options(-Wall -Wextra -Wpedantic)
# CI builds with warnings as errors, so a new warning fails the run that brought it; a user's
# build with another compiler is not stopped by a warning that compiler adds.
option(TIVOLAN_WERROR "Treat compiler warnings as errors" OFF)
if(TIVOLAN_WERROR)
  add_compile_options(-Werror)
endif()
