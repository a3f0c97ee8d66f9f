# CMake's GoogleTest module for the Windows build: the same, except that reading a test program's
# list of tests may take longer than the module's 5 s, as the program runs under Wine (whose first
# start on a busy machine alone can take that long).
include(${CMAKE_ROOT}/Modules/GoogleTest.cmake)

function(gtest_discover_tests target)
  # A DISCOVERY_TIMEOUT given last wins over the caller's.
  _gtest_discover_tests(${target} ${ARGN} DISCOVERY_TIMEOUT 300)
endfunction()
