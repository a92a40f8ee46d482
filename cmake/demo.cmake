# The demo archive that scripts/run.sh opens and the end-to-end tests list:
# Japanese, long and nested names, written by our own unlha at build time
# (through the cross-compiling emulator on the Windows side).
include_guard(GLOBAL)
find_program(SORVANE_PYTHON3 python3 REQUIRED)
set(SORVANE_DEMO_LZH "${CMAKE_BINARY_DIR}/demo/demo.lzh")
set(_demo_runner "")
if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
  set(_demo_runner ${CMAKE_CROSSCOMPILING_EMULATOR})
endif()
add_custom_command(
  OUTPUT "${SORVANE_DEMO_LZH}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/demo"
  COMMAND ${SORVANE_PYTHON3} "${CMAKE_SOURCE_DIR}/tests/e2e/demo.py" "${SORVANE_DEMO_LZH}"
          ${_demo_runner} $<TARGET_FILE:unlha>
  DEPENDS unlha "${CMAKE_SOURCE_DIR}/tests/e2e/demo.py"
  COMMENT "Making the demo archive"
  VERBATIM)
add_custom_target(sorvane_demo ALL DEPENDS "${SORVANE_DEMO_LZH}")
