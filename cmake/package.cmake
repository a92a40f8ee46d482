# What `cmake --install` puts where, and the packages CPack makes of it
# (scripts/package.sh): natively a .deb of unlha, from the Windows build the
# release zip Sorvane-<version>-win64.zip.
include_guard(GLOBAL)
find_program(SORVANE_PYTHON3 python3 REQUIRED)

# The manual page, with the version in its title line.
set(SORVANE_MAN "${CMAKE_BINARY_DIR}/docs/unlha.1")
configure_file("${CMAKE_SOURCE_DIR}/docs/unlha.1.in" "${SORVANE_MAN}" @ONLY)

set(CPACK_PACKAGE_VENDOR "The Sorvane developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)  # no symbols in what ships

if(WIN32)
  # Everything in one folder: the program loads UnLHA.dll from its own.
  # (Targets, so that CPack strips them; UnLHA's import library stays out.)
  if(TARGET Sorvane AND TARGET UnLHA)
    install(TARGETS Sorvane UnLHA RUNTIME DESTINATION . ARCHIVE DESTINATION lib EXCLUDE_FROM_ALL)
  endif()
  install(TARGETS unlha RUNTIME DESTINATION .)
  # The texts as Windows opens them: CR LF, the Japanese one in CP932.
  set(texts "")
  foreach(item "readme.ja.txt:readme.txt:cp932" "readme.en.txt:README.txt:ascii" "../LICENSE:LICENSE.txt:ascii")
    string(REPLACE ":" ";" parts "${item}")
    list(GET parts 0 src)
    list(GET parts 1 dst)
    list(GET parts 2 encoding)
    set(out "${CMAKE_BINARY_DIR}/packaging/${dst}")
    add_custom_command(
      OUTPUT "${out}"
      COMMAND ${SORVANE_PYTHON3} "${CMAKE_SOURCE_DIR}/packaging/windows_text.py"
              "${CMAKE_SOURCE_DIR}/packaging/${src}" "${out}" ${encoding} ${PROJECT_VERSION}
      DEPENDS "${CMAKE_SOURCE_DIR}/packaging/${src}" "${CMAKE_SOURCE_DIR}/packaging/windows_text.py"
      VERBATIM)
    list(APPEND texts "${out}")
  endforeach()
  add_custom_target(sorvane_texts ALL DEPENDS ${texts})
  install(FILES ${texts} DESTINATION .)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "Sorvane-${PROJECT_VERSION}-win64")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(doc share/doc/sorvane)
  install(TARGETS unlha RUNTIME DESTINATION bin)
  # Debian keeps manual pages compressed (no time stamp: the same bytes
  # every build).
  set(man_gz "${SORVANE_MAN}.gz")
  add_custom_command(
    OUTPUT "${man_gz}"
    COMMAND ${SORVANE_PYTHON3} -c
            "import gzip,sys; open(sys.argv[2],'wb').write(gzip.compress(open(sys.argv[1],'rb').read(),9,mtime=0))"
            "${SORVANE_MAN}" "${man_gz}"
    DEPENDS "${SORVANE_MAN}"
    VERBATIM)
  add_custom_target(sorvane_man ALL DEPENDS "${man_gz}")
  install(FILES "${man_gz}" DESTINATION share/man/man1)
  install(FILES README.md docs/unlha.md docs/write.md DESTINATION ${doc})
  install(FILES LICENSE DESTINATION ${doc} RENAME copyright)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME unlha)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Sorvane developers")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "list, test, extract and write LHA (.lzh) archives")
  set(CPACK_PACKAGE_DESCRIPTION
      "unlha is the command-line tool of Sorvane. It reads every LHA method in\n"
      "use and LArc's and PMarc's, also behind a self-extracting program, keeps\n"
      "Japanese names, writes -lh5-, -lh6- and -lh7-, never writes outside the\n"
      "folder it extracts into and never loses an archive it changes.")
  string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
endif()
include(CPack)
