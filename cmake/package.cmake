# What `cmake --install` puts where, and the packages CPack makes of it
# (scripts/package.sh): natively a .deb of unlha, from the Windows build the
# release zip Sorvane-<version>-win64.zip.
include_guard(GLOBAL)
find_program(SORVANE_PYTHON3 python3 REQUIRED)

include(GNUInstallDirs)
# Where the documents go under the prefix; the manual page names the folder.
set(SORVANE_DOC_DIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/sorvane")
# What the generated texts are written into: made by the commands that write
# them (Ninja makes an output's folder, Make does not).
set(SORVANE_PACKAGING "${CMAKE_BINARY_DIR}/packaging")

# The manual page, with the version in its title line. The build tree's copy
# names the documents under the configured prefix; the installed one is made
# again at install time for the prefix it is installed under (a package's,
# `cmake --install --prefix`'s), from a copy that keeps the placeholder.
set(SORVANE_MAN "${CMAKE_BINARY_DIR}/docs/unlha.1")
set(SORVANE_DOC_PATH "${CMAKE_INSTALL_FULL_DATAROOTDIR}/doc/sorvane")
configure_file("${CMAKE_SOURCE_DIR}/docs/unlha.1.in" "${SORVANE_MAN}" @ONLY)
set(SORVANE_DOC_PATH "@SORVANE_DOC_PATH@")
configure_file("${CMAKE_SOURCE_DIR}/docs/unlha.1.in" "${CMAKE_BINARY_DIR}/docs/unlha.1.install.in" @ONLY)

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
    set(out "${SORVANE_PACKAGING}/${dst}")
    add_custom_command(
      OUTPUT "${out}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${SORVANE_PACKAGING}"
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
  set(contact "The Sorvane developers <sorvane@users.noreply.invalid>")
  install(TARGETS unlha RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The manual page, compressed as Debian keeps them (no time stamp: the same
  # bytes every build), made at install time for the prefix installed under.
  install(CODE "set(SORVANE_MAN_TEMPLATE \"${CMAKE_BINARY_DIR}/docs/unlha.1.install.in\")
set(SORVANE_DOC_DIR \"${SORVANE_DOC_DIR}\")
set(SORVANE_MAN_DIR \"${CMAKE_INSTALL_MANDIR}/man1\")
set(SORVANE_PYTHON3 \"${SORVANE_PYTHON3}\")")
  install(SCRIPT "${CMAKE_SOURCE_DIR}/cmake/install_manual.cmake")

  # The documents stay in share/doc/sorvane, where they have always been; the
  # README's links point at what is installed beside it.
  set(docs_script "${CMAKE_SOURCE_DIR}/packaging/unix_docs.py")
  set(readme "${SORVANE_PACKAGING}/README.md")
  add_custom_command(
    OUTPUT "${readme}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${SORVANE_PACKAGING}"
    COMMAND ${SORVANE_PYTHON3} "${docs_script}" readme "${CMAKE_SOURCE_DIR}/README.md" "${readme}"
            docs/unlha.md=unlha.md docs/write.md=write.md docs/screenshot.png=screenshot.png
            LICENSE=copyright
    DEPENDS "${CMAKE_SOURCE_DIR}/README.md" "${docs_script}"
    VERBATIM)
  install(FILES "${readme}" docs/unlha.md docs/write.md docs/screenshot.png DESTINATION ${SORVANE_DOC_DIR})
  install(FILES LICENSE DESTINATION ${SORVANE_DOC_DIR} RENAME copyright)

  # What Debian looks for in /usr/share/doc/<package>: the licence in its
  # machine-readable form and the changelog. Only in the .deb (component
  # "debian", which a plain `cmake --install` leaves out).
  set(copyright "${SORVANE_PACKAGING}/copyright")
  set(changelog "${SORVANE_PACKAGING}/changelog.gz")
  # The entry's date: SOURCE_DATE_EPOCH, else the last commit's, else now.
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  if(NOT epoch)
    execute_process(COMMAND git -C "${CMAKE_SOURCE_DIR}" log -1 --format=%ct
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT epoch)
    string(TIMESTAMP epoch "%s" UTC)
  endif()
  add_custom_command(
    OUTPUT "${copyright}" "${changelog}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${SORVANE_PACKAGING}"
    COMMAND ${SORVANE_PYTHON3} "${docs_script}" copyright "${CMAKE_SOURCE_DIR}/LICENSE" "${copyright}" Sorvane
    COMMAND ${SORVANE_PYTHON3} "${docs_script}" changelog "${changelog}" unlha ${PROJECT_VERSION} "${contact}" ${epoch}
    DEPENDS "${CMAKE_SOURCE_DIR}/LICENSE" "${docs_script}"
    VERBATIM)
  add_custom_target(sorvane_docs ALL DEPENDS "${readme}" "${copyright}" "${changelog}")
  install(FILES "${copyright}" "${changelog}" DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/unlha
          COMPONENT debian EXCLUDE_FROM_ALL)
  # What dh_strip does beyond strip: the compilers' notes go too.
  install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/unlha\" COMMAND_ERROR_IS_FATAL ANY)"
          COMPONENT debian EXCLUDE_FROM_ALL)

  set(CPACK_GENERATOR DEB)
  # Everything a plain install has, and Debian's own files.
  set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};Sorvane;ALL;/" "${CMAKE_BINARY_DIR};Sorvane;debian;/")
  set(CPACK_PACKAGE_NAME unlha)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${contact}")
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
