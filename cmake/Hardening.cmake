# The protections a Debian package gets from dpkg-buildflags with hardening=+all, given here so
# that every build has them, a package built with plain cmake and cpack included: a stack
# protector, stack clash protection, control-flow protection, checked format strings, read-only
# relocations bound at start-up (-z relro -z now) and FORTIFY_SOURCE. Debian's compiler already
# makes position-independent executables.
option(TIVOLAN_HARDEN "Build with the hardening flags of a Debian package" ON)
if(TIVOLAN_HARDEN)
  add_compile_options(-fstack-protector-strong -fstack-clash-protection -fcf-protection
                      -Wformat -Werror=format-security)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
  # FORTIFY_SOURCE works only with the optimiser, and its checked copies of the string functions
  # hide the originals from the sanitizers (the fuzzers' AddressSanitizer included).
  if(NOT TIVOLAN_SANITIZE AND NOT TIVOLAN_FUZZ)
    add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=3>)
  endif()
endif()
