#!/usr/bin/env bash
# Makes the packages with CPack:
#   scripts/package.sh                 builds unlha natively and the Windows side
#                                      (Release, no tests) and writes into build/packages/
#                                      unlha_<version>_amd64.deb and Sorvane-<version>-win64.zip
#   scripts/package.sh --from DIR OUT  only packs the build in DIR (its own generator:
#                                      .deb natively, .zip for Windows) into OUT; the tests use this
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

pack() {  # build-dir out-dir
  local dir out work
  dir=$(cd "$1" && pwd)
  mkdir -p "$2"
  out=$(cd "$2" && pwd)
  # CPack's own scratch folder, so that two runs never share one.
  work=$(mktemp -d "$out/.cpack-XXXXXX")
  (cd "$dir" && cpack --config CPackConfig.cmake -B "$work") >"$work.log" 2>&1 ||
    { cat "$work.log" >&2; rm -rf "$work" "$work.log"; return 1; }
  find "$work" -maxdepth 1 -type f \( -name '*.deb' -o -name '*.zip' -o -name '*.sha256' \) -exec mv -f {} "$out/" \;
  rm -rf "$work" "$work.log"
}

if [ "${1:-}" = --from ]; then
  [ $# = 3 ] || { echo "usage: scripts/package.sh [--from BUILD-DIR OUT-DIR]" >&2; exit 2; }
  pack "$2" "$3"
  exit 0
fi

cd "$root"
"$root/scripts/setup.sh"
jobs=${SORVANE_JOBS:-$(nproc)}
out="$root/build/packages"
cmake -S . -B build/package-native -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVANE_TESTS=OFF >/dev/null
cmake --build build/package-native -j "$jobs"
cmake -S . -B build/package-win -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVANE_TESTS=OFF \
  --toolchain "$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build build/package-win -j "$jobs"
pack build/package-native "$out"
pack build/package-win "$out"
echo "package: written to $out:"
ls -1 "$out"
