# How the helpers (gif2rgb, raw2tiff, del) are linked, decided once for all
# three. They start thousands of times a run, so where nothing rules it out
# they are static executables: no shared library to load at each start.
#
# FRAMETOOLS_STATIC_HELPERS (the option, already off for the sanitizer and
# fuzz builds) is the one variable the helpers' CMakeLists read: it is turned
# off here for the rest of the configure where a -static link fails.
# Also sets:
#   FRAMETOOLS_MUSL_GCC  musl's compiler driver for del where Debian's
#       musl-tools is installed and the helpers are static (a native Linux
#       build only); empty otherwise.

if(FRAMETOOLS_STATIC_HELPERS)
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static)
  check_cxx_source_compiles("int main() { return 0; }" FRAMETOOLS_CAN_LINK_STATIC)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(NOT FRAMETOOLS_CAN_LINK_STATIC)
    message(STATUS "Helpers: a -static link fails here")
    set(FRAMETOOLS_STATIC_HELPERS OFF)
  endif()
endif()

set(FRAMETOOLS_MUSL_GCC "")
if(FRAMETOOLS_STATIC_HELPERS AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_CROSSCOMPILING)
  find_program(FRAMETOOLS_MUSL_GCC_PROGRAM musl-gcc)
  if(FRAMETOOLS_MUSL_GCC_PROGRAM)
    set(FRAMETOOLS_MUSL_GCC "${FRAMETOOLS_MUSL_GCC_PROGRAM}")
  endif()
endif()

if(FRAMETOOLS_MUSL_GCC)
  message(STATUS "Helpers: linked statically (del with musl)")
elseif(FRAMETOOLS_STATIC_HELPERS)
  message(STATUS "Helpers: linked statically")
else()
  message(STATUS "Helpers: linked dynamically")
endif()
