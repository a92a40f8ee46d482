#!/usr/bin/env bash
# Builds and runs every test: native unit tests, the same under ASan+UBSan,
# and the Windows build (unit tests, DLL tests, end-to-end tests of the real
# window) under Wine on Xvfb. Ends with each tier's counts, each distinct
# reason a test was skipped, and "total: N passed, N failed, N skipped".
# SORVANE_JOBS caps the parallel jobs (default: every core).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/setup.sh" || exit 1
. "$root/scripts/env.sh"

jobs=${SORVANE_JOBS:-$(nproc)}
summary=()
results=()
failed=0

run_tier() {  # name build-dir [cmake args...]
  local name=$1 dir=$2; shift 2
  echo "=== $name"
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null || { summary+=("$name: configure failed"); failed=1; return; }
  cmake --build "$dir" -j "$jobs" || { summary+=("$name: build failed"); failed=1; return; }
  local log="$dir/ctest.log" junit="$root/$dir/ctest.xml"
  rm -f "$junit"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600 --output-junit "$junit" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  results+=("$name=$junit")
  [ "$rc" = 0 ] || failed=1
}

run_tier native build/native -DCMAKE_BUILD_TYPE=Release
run_tier sanitize build/asan -DCMAKE_BUILD_TYPE=Debug -DSORVANE_SANITIZE=ON

. "$root/scripts/xvfb.sh"
# One wineserver for the whole tier, up until the end: no test starts while
# the server of the last one is shutting down.
wineserver -p >/dev/null 2>&1 </dev/null || true
rm -rf build/win/win-temp
run_tier windows build/win -DCMAKE_BUILD_TYPE=Release \
  --toolchain "$root/cmake/mingw-w64-x86_64.cmake"
# The Windows test programs' own temporary folders (tests/win/own_temp.cpp):
# what a program could not remove itself (a tree deeper than Windows paths
# reach) goes from this side.
rm -rf build/win/win-temp
wineserver -k 2>/dev/null || true
[ -n "${SORVANE_XVFB_PID:-}" ] && kill "$SORVANE_XVFB_PID" 2>/dev/null

echo "=== summary"
[ ${#summary[@]} = 0 ] || printf '%s\n' "${summary[@]}"
python3 "$root/scripts/ctest_summary.py" "${results[@]}" || failed=1
exit $failed
