# GoogleTest: Debian's sources (/usr/src/googletest) build for both the native
# and the mingw-w64 side; a native build uses the installed package when it is
# there. Debian's sources define the GTest:: aliases themselves.
if(WIN32 OR NOT EXISTS /usr/lib/x86_64-linux-gnu/libgtest.a)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  foreach(t gtest gtest_main gmock)
    if(NOT TARGET GTest::${t})
      add_library(GTest::${t} ALIAS ${t})
    endif()
  endforeach()
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)
