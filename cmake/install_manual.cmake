# Run by `cmake --install` and CPack (cmake/package.cmake sets the
# SORVANE_* variables before it): writes unlha.1.gz naming the documents
# under the prefix being installed to, not the one configured.
if(IS_ABSOLUTE "${SORVANE_DOC_DIR}")
  set(SORVANE_DOC_PATH "${SORVANE_DOC_DIR}")
else()
  set(SORVANE_DOC_PATH "${CMAKE_INSTALL_PREFIX}/${SORVANE_DOC_DIR}")
endif()
string(RANDOM LENGTH 8 tag)
get_filename_component(work "${SORVANE_MAN_TEMPLATE}" DIRECTORY)
set(work "${work}/install-${tag}")
configure_file("${SORVANE_MAN_TEMPLATE}" "${work}/unlha.1" @ONLY)
execute_process(
  COMMAND "${SORVANE_PYTHON3}" -c
          "import gzip,sys; open(sys.argv[2],'wb').write(gzip.compress(open(sys.argv[1],'rb').read(),9,mtime=0))"
          "${work}/unlha.1" "${work}/unlha.1.gz"
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not compress the manual page")
endif()
if(IS_ABSOLUTE "${SORVANE_MAN_DIR}")
  set(dest "${SORVANE_MAN_DIR}")
else()
  set(dest "${CMAKE_INSTALL_PREFIX}/${SORVANE_MAN_DIR}")
endif()
file(INSTALL DESTINATION "${dest}" TYPE FILE FILES "${work}/unlha.1.gz")
file(REMOVE_RECURSE "${work}")
