# The one version of everything we ship is project()'s. It reaches the code
# and the resource scripts through a generated header, sorvane_version.h.
include_guard(GLOBAL)
set(SORVANE_GENERATED "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/sorvane_version.h.in" "${SORVANE_GENERATED}/sorvane_version.h" @ONLY)
include_directories("${SORVANE_GENERATED}")
# The version block the resource scripts include, beside the header.
configure_file("${CMAKE_CURRENT_LIST_DIR}/sorvane_version.rc" "${SORVANE_GENERATED}/sorvane_version.rc" COPYONLY)
