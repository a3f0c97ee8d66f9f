# The Windows build's tests of scpid/: the pieces that need no POSIX client as a Windows program,
# and tivolan-scpid.exe itself under Wine, driven from the Linux side by real clients on the
# loopback address.
# The service's command line, split again by the system's CommandLineToArgvW (shell32).
target_sources(tivolan_scpid_tests PRIVATE windows/ServiceCommandLineTest.cpp)
target_link_libraries(tivolan_scpid_tests PRIVATE tivolan_scpid_core tivolan_hid_sim shell32
                                                  GTest::gtest_main)
target_include_directories(tivolan_scpid_tests PRIVATE ${PROJECT_SOURCE_DIR})
gtest_discover_tests(tivolan_scpid_tests PROPERTIES LABELS "scpi")

# PyVISA on the Linux side (Debian's, the system Python's) drives the Windows program in this
# build's Wine prefix: raw SCPI, VXI-11 through the daemon's own port mapper, then Ctrl-C.
find_program(TIVOLAN_SYSTEM_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
add_test(NAME scpid.wine.pyvisa
         COMMAND ${TIVOLAN_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/wine_pyvisa_test.py
                 --wine ${TIVOLAN_WINE} --prefix ${TIVOLAN_WINEPREFIX}
                 --daemon $<TARGET_FILE:tivolan-scpid>)
set_tests_properties(scpid.wine.pyvisa PROPERTIES LABELS "scpi" SKIP_RETURN_CODE 77 TIMEOUT 600)

# The program as a service of Wine's Service Control Manager: installed by --install-service,
# started and stopped with sc, removed by --remove-service.
add_test(NAME scpid.wine.service
         COMMAND ${TIVOLAN_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/wine_service_test.py
                 --wine ${TIVOLAN_WINE} --prefix ${TIVOLAN_WINEPREFIX}
                 --daemon $<TARGET_FILE:tivolan-scpid>)
set_tests_properties(scpid.wine.service PROPERTIES LABELS "scpi" TIMEOUT 600 SKIP_RETURN_CODE 77)

# The same with the installer: the package installs the service (not started), Wine's sc starts
# and stops it, the package's removal takes it away. msiexec takes the prefix's installer lock:
# after the installer's own test, never beside another install.
add_test(NAME scpid.wine.msi-service
         COMMAND ${TIVOLAN_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/wine_service_test.py
                 --wine ${TIVOLAN_WINE} --prefix ${TIVOLAN_WINEPREFIX}
                 --daemon $<TARGET_FILE:tivolan-scpid> --msi ${TIVOLAN_MSI})
set_tests_properties(scpid.wine.msi-service PROPERTIES LABELS "scpi;installer" TIMEOUT 600
                     SKIP_RETURN_CODE 77 DEPENDS installer.wine
                     RESOURCE_LOCK "wine-msiexec;tivolan-scpid-service")
set_tests_properties(scpid.wine.service PROPERTIES RESOURCE_LOCK tivolan-scpid-service)
