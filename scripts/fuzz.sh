#!/usr/bin/env bash
# Builds the fuzz targets (tests/fuzz, its own clang project) and runs them.
#   scripts/fuzz.sh [seconds] [target]        run each target (default: all) that long
#   scripts/fuzz.sh minimize target crashfile  shrink a finding (writes crashfile.min)
#   scripts/fuzz.sh build                      build only
# Seeds: the corpus (read in place; $SORVANE_CORPUS or ../shared/corpus) and
# tests/fuzz/regressions. New inputs go to $FUZZ_BUILD/corpus/<target>,
# findings to $FUZZ_BUILD/artifacts/<target>/. $FUZZ_JOBS (default: half the
# cores) runs that many workers in libFuzzer's fork mode, which carries on
# after a finding so one run can collect several.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build/fuzz}
corpus=${SORVANE_CORPUS:-$root/../shared/corpus}
jobs=${FUZZ_JOBS:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}

build_targets() {
  cmake -S "$root/tests/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build "$build" "$@"
}

all_targets() {
  for f in "$root"/tests/fuzz/fuzz_*.cpp; do basename "$f" .cpp; done
}

# Leaks are findings; big single allocations too (-malloc_limit_mb).
common=(-max_len=262144 -rss_limit_mb=512 -malloc_limit_mb=64 -timeout=10
        -dict="$root/tests/fuzz/lzh.dict" -print_final_stats=1)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:quarantine_size_mb=64:malloc_context_size=20}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

case "${1:-}" in
  build)
    build_targets
    exit 0 ;;
  minimize)
    target=$2 crash=$3
    build_targets --target "$target"
    "$build/$target" "${common[@]}" -minimize_crash=1 -max_total_time=120 \
      -exact_artifact_path="$crash.min" "$crash"
    echo "minimised: $crash.min ($(stat -c %s "$crash.min") bytes)"
    exit 0 ;;
esac

seconds=${1:-60}
targets=${2:-$(all_targets)}
build_targets

seeds=("$root/tests/fuzz/regressions")
if [ -d "$corpus" ]; then seeds+=("$corpus"); else echo "note: no corpus at $corpus"; fi

for t in $targets; do
  work="$build/corpus/$t" art="$build/artifacts/$t/"
  mkdir -p "$work" "$art"
  echo "=== $t: ${seconds}s, $jobs worker(s)"
  mode=()
  [ "$jobs" -gt 1 ] && mode=(-fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  (cd "$build" && "$build/$t" "${common[@]}" "${mode[@]}" -max_total_time="$seconds" \
     -artifact_prefix="$art" "$work" "${seeds[@]}") || echo "$t stopped with a finding"
  found=$(find "$art" -type f ! -name '*.min' | wc -l)
  echo "=== $t: $found finding(s) in $art"
done
