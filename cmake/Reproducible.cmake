# The same commit gives the same programs wherever it is built: the source and build folders are
# mapped out of everything the compiler writes (debug information, __FILE__), so two checkouts
# in different places produce the same bytes. The build folder is mapped last, as GCC tries the
# last mapping first: a build folder inside the source folder is then still "build/".
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
                    -ffile-prefix-map=${PROJECT_BINARY_DIR}/=build/)

# Installed programs lose the compiler's notes as well as their symbols, as in a package built by
# Debian's own tools.
set(CMAKE_STRIP ${CMAKE_CURRENT_LIST_DIR}/strip-installed.sh)
