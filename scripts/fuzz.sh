#!/usr/bin/env bash
# Builds the fuzz targets (tests/fuzz, its own clang project) and runs them.
#   scripts/fuzz.sh [seconds] [target]        run each target (default: all) that long
#   scripts/fuzz.sh minimize target crashfile  shrink a finding (writes crashfile.min)
#   scripts/fuzz.sh build                      build only
# Seeds: the corpus (read in place; $SORVANE_CORPUS or ../shared/corpus) and
# tests/fuzz/regressions (fuzz_resync puts each between two good entries); the one-method decode targets get the corpus
# entries of their method (method_seeds). New inputs go to $FUZZ_BUILD/corpus/<target>,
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
common=(-rss_limit_mb=512 -malloc_limit_mb=64 -timeout=10
        -dict="$root/tests/fuzz/lzh.dict" -print_final_stats=1)
# The reader's targets work on headers: 4 KiB holds dozens of them (and any
# size a header may claim). They steer by edges alone: counting how often
# each edge ran made libFuzzer's bookkeeping three times the reader's own
# work, and in 90 s on one core edges alone reached more of the reader
# (1,834 edges at 7,400 inputs/s against 1,779 at 2,000).
target_options() {
  case $1 in
    fuzz_archive|fuzz_resync) echo -max_len=4096 -use_counters=0 ;;
    *) echo -max_len=262144 ;;
  esac
}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:quarantine_size_mb=64:malloc_context_size=20}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

case "${1:-}" in
  build)
    build_targets
    exit 0 ;;
  minimize)
    target=$2 crash=$3
    build_targets --target "$target"
    # shellcheck disable=SC2046
    "$build/$target" "${common[@]}" $(target_options "$target") -minimize_crash=1 -max_total_time=120 \
      -exact_artifact_path="$crash.min" "$crash"
    echo "minimised: $crash.min ($(stat -c %s "$crash.min") bytes)"
    exit 0 ;;
esac

# Seeds for a decode target of one method (fuzz_decode_pm1, ...): each
# corpus entry of it as the target's input, [original size: 3 bytes LE]
# [packed data], both cut to the 16 KiB those targets decode. Level-0 headers walked from the first
# "-pm" one; a "-pms-" self-extractor header is skipped over its code.
method_seeds() {  # method out-dir
  mkdir -p "$2"
  [ -d "$corpus" ] || return 0
  python3 - "$1" "$2" "$corpus" <<'PY'
import os, sys
method, out, corpus = sys.argv[1].encode(), sys.argv[2], sys.argv[3]
cap = 1 << 14
for top, _, files in os.walk(corpus):
    for name in files:
        if name.endswith((".txt", ".tsv")):
            continue
        b = open(os.path.join(top, name), "rb").read()
        at = b.find(b"-pm") - 2
        while 0 <= at and at + 22 <= len(b) and b[at] != 0 and b[at + 2:at + 5] == b"-pm":
            h, packed = b[at], int.from_bytes(b[at + 7:at + 11], "little")
            data = at + h + 2
            if b[at + 2:at + 7] == method:
                size = min(int.from_bytes(b[at + 11:at + 15], "little"), cap - 1)
                seed = size.to_bytes(3, "little") + b[data:data + min(packed, cap)]
                open(os.path.join(out, f"{name}-{at}"), "wb").write(seed)
            at = data + packed
PY
}

seconds=${1:-60}
targets=${2:-$(all_targets)}
build_targets

seeds=("$root/tests/fuzz/regressions")
if [ -d "$corpus" ]; then seeds+=("$corpus"); else echo "note: no corpus at $corpus"; fi

for t in $targets; do
  work="$build/corpus/$t" art="$build/artifacts/$t/"
  mkdir -p "$work" "$art"
  case $t in
    fuzz_decode_pm?) method_seeds "-pm${t#fuzz_decode_pm}-" "$build/seeds/$t"
                     seeds_t=("$build/seeds/$t") ;;
    *) seeds_t=("${seeds[@]}") ;;
  esac
  echo "=== $t: ${seconds}s, $jobs worker(s)"
  mode=()
  [ "$jobs" -gt 1 ] && mode=(-fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  # shellcheck disable=SC2046
  (cd "$build" && "$build/$t" "${common[@]}" $(target_options "$t") "${mode[@]}" -max_total_time="$seconds" \
     -artifact_prefix="$art" "$work" "${seeds_t[@]}") || echo "$t stopped with a finding"
  found=$(find "$art" -type f ! -name '*.min' | wc -l)
  echo "=== $t: $found finding(s) in $art"
done
