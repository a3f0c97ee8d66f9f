# The project's version as a header of the build's own, tivolan/Version.h, for the programs that
# say it (tivolanctl, tivolan-scpid, tivolan-response) and the Windows programs' resources.
configure_file(${PROJECT_SOURCE_DIR}/cmake/Version.h.in
               ${PROJECT_BINARY_DIR}/generated/tivolan/Version.h @ONLY)
add_library(tivolan_version INTERFACE)
target_include_directories(tivolan_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
