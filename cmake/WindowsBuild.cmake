# The Windows build, cross-compiled with MinGW-w64 (cmake/toolchains/mingw-w64-x86_64.cmake): the
# parts that need no Qt, as Debian has no Qt for Windows, and their tests, which ctest runs under
# Wine. Included by the top-level CMakeLists.txt in place of the Linux tree.
set(TIVOLAN_WITH_QT OFF CACHE BOOL "" FORCE)
set(TIVOLAN_WITH_BENCH OFF CACHE BOOL "" FORCE)
if(TIVOLAN_SANITIZE OR TIVOLAN_FUZZ)
  message(FATAL_ERROR "The Windows build has no sanitizers and no fuzzers")
endif()

# Whole programs: no MinGW runtime DLL has to be found next to them, under Wine or on Windows.
add_link_options(-static)
# zlib (libz-mingw-w64-dev) too: FindZLIB would otherwise pick its import library, zlib1.dll's.
set(ZLIB_USE_STATIC_LIBS ON)

# Every test program runs under Wine (cmake/windows/wine-run.sh), in a prefix of this build's own,
# which scripts/test.sh creates before ctest runs (wineboot -i), on the virtual display it starts
# for the window's tests; no Mono or Gecko installer. Debian's `wine` starts the 64-bit loader (wine64) when no 32-bit Wine is installed.
find_program(TIVOLAN_WINE NAMES wine64 wine REQUIRED)
find_program(TIVOLAN_BASH NAMES bash REQUIRED)
set(TIVOLAN_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(CMAKE_CROSSCOMPILING_EMULATOR
  ${TIVOLAN_BASH} ${PROJECT_SOURCE_DIR}/cmake/windows/wine-run.sh ${TIVOLAN_WINEPREFIX}
  ${TIVOLAN_WINE})
# Test lists are read when ctest runs, under the prefix, not while building.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
list(PREPEND CMAKE_MODULE_PATH ${PROJECT_SOURCE_DIR}/cmake/windows)

# Debian ships GoogleTest for Linux only: built here from its source package, with this compiler.
# It defines GTest::gtest and GTest::gtest_main, as find_package(GTest) does on Linux.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

include(cmake/Warnings.cmake)
include(cmake/Version.cmake)

# The libraries, then the programs that need no Qt (each adds its own tests), then the tests.
add_subdirectory(protocol)
add_subdirectory(device)
add_subdirectory(link)
# The programs' one event loop and command-line parser.
add_subdirectory(loop)
add_subdirectory(options)
# The response measurement's arithmetic, capture seam (with its WASAPI backend) and plot.
add_subdirectory(measure)
add_subdirectory(audio)
add_subdirectory(plot)
add_subdirectory(text)
add_subdirectory(response)
add_subdirectory(response-session)
add_subdirectory(panel)
add_subdirectory(cli)
add_subdirectory(win32)
# The frequency-response window on the same controls.
add_subdirectory(win32-response)
# The SCPI daemon over Winsock, with its SCPI, ONC RPC and VXI-11 cores.
add_subdirectory(scpi)
add_subdirectory(rpc)
add_subdirectory(vxi11)
add_subdirectory(scpid)
# The installer of the two programs above.
add_subdirectory(packaging/windows)

# The virtual generator's logic (its program is Linux's): the devices the tests of cli/ measure.
add_subdirectory(tools)

add_subdirectory(tests/protocol)
add_subdirectory(tests/device)
add_subdirectory(tests/link)
add_subdirectory(tests/loop)
add_subdirectory(tests/options)
add_subdirectory(tests/panel)
add_subdirectory(tests/cli)
# The capture thread, and the WASAPI backend's parts.
add_subdirectory(tests/audio)
add_subdirectory(tests/win32)
add_subdirectory(tests/win32-response)
add_subdirectory(tests/packaging/windows)
add_subdirectory(tests/scpi)
add_subdirectory(tests/rpc)
add_subdirectory(tests/vxi11)
add_subdirectory(tests/scpid)
# The replays of the fuzzers' seeds: the frequency encoding's bit-exact x87 reference among them.
add_subdirectory(tests/fuzz)
