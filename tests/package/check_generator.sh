#!/usr/bin/env bash
# The generated texts build with CMake's default generator on Linux (Unix
# Makefiles), which, unlike Ninja, makes no folder for a command's output:
# a fresh configuration of each side, in a folder of its own, builds the
# texts it packs. Usage: check_generator.sh SOURCE-DIR
set -uo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# side target [configure arguments...]
build() {
  local side=$1 target=$2
  shift 2
  if ! cmake -S "$src" -B "$work/$side" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release \
       -DSORVANE_TESTS=OFF "$@" >"$work/$side.log" 2>&1; then
    echo "FAIL: configuring the $side side:"; tail -20 "$work/$side.log"; failed=1; return
  fi
  if ! cmake --build "$work/$side" --target "$target" >"$work/$side.log" 2>&1; then
    echo "FAIL: make $target ($side):"; tail -20 "$work/$side.log"; failed=1; return
  fi
  echo "ok: make $target ($side)"
}

build native sorvane_docs
if command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  build windows sorvane_texts -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64-x86_64.cmake"
else
  echo "mingw-w64 not installed: the Windows side's texts not built"
fi
exit "$failed"
