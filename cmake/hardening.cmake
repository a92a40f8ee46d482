# Release builds (what ships, and the Release build the README documents)
# get the hardening a distribution gives its own programs: unlha and the
# DLL parse archives from strangers. One place for every target.
#   ELF (gcc/clang): the stack protector on functions with arrays or
#     addresses taken, fortified libc calls, stack-clash probes, CET branch
#     markers where the compiler has them; full RELRO (BIND_NOW) and PIE.
#   mingw-w64: the stack protector and fortified calls (both from libssp,
#     linked statically with the rest of the runtime); NX, ASLR with a
#     dynamic base and high-entropy addresses asked for explicitly, whatever
#     the linker's defaults.
# The sanitizer build is left alone: it is a Debug build, and the
# sanitizers bring their own checks (fortify and ASan's interceptors clash).
include_guard(GLOBAL)
include(CheckCXXCompilerFlag)
include(CheckPIESupported)

option(SORVANE_HARDEN "Harden Release builds (stack protector, fortify, full RELRO)" ON)

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
check_pie_supported(LANGUAGES C CXX)

if(WIN32)
  # Always, not only in Release: these are properties of the image, free at run time.
  add_link_options(-Wl,--nxcompat -Wl,--dynamicbase -Wl,--high-entropy-va)
endif()

if(NOT SORVANE_HARDEN OR SORVANE_SANITIZE)
  return()
endif()

set(release "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
set(flags -fstack-protector-strong)
if(NOT WIN32)  # Windows has neither in this form (its own are CFG and CET-compat)
  foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "SORVANE_HAS${flag}" have)
    check_cxx_compiler_flag(${flag} ${have})
    if(${have})
      list(APPEND flags ${flag})
    endif()
  endforeach()
endif()
# Level 2, what Debian's dpkg-buildflags gives; undefined first so that a
# compiler that predefines it does not warn of a redefinition.
list(APPEND flags -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
foreach(flag ${flags})
  add_compile_options("$<${release}:${flag}>")
endforeach()
if(WIN32)
  # The driver links libssp for these (statically, with -static).
  add_link_options("$<${release}:-fstack-protector-strong>")
else()
  add_link_options("$<${release}:-Wl,-z,relro,-z,now>")
endif()
