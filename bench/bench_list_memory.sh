#!/usr/bin/env bash
# Listing memory: the peak resident memory (GNU time's "Maximum resident set
# size") of `unlha l -x1`, `unlha v` and `unlha t` on archives of 100,000
# and 1,000,000 small entries, with ASCII names and with Japanese (UTF-8)
# ones, against `lhasa l`, on one core and on all cores; and the listing's
# wall time (median of $BENCH_RUNS runs, default 5) with its ratio to lhasa's.
# Goals: l -x1 of 100,000 entries within 16 MiB, of 1,000,000 within 64 MiB.
# $BENCH_REFERENCE, another unlha (today's main, say), is run beside ours and
# its output compared byte for byte.
#   bench/bench_list_memory.sh [path/to/unlha]
# The archives (made by bench/many_entries.py, ~85 MB for a million) stay in
# $BENCH_WORK (default build/bench).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${BENCH_WORK:-$root/build/bench}
runs=${BENCH_RUNS:-5}
ours=${1:-$root/build/native/unlha}
ref=${BENCH_REFERENCE:-}

. "$root/bench/common.sh"
ours=$(unlha_path "$ours")
need_tools lhasa python3 /usr/bin/time taskset

mkdir -p "$work"
for n in 100000 1000000; do
  for names in ascii japanese; do
    arc=$work/many-$n-$names.lzh
    [ -s "$arc" ] || python3 "$root/bench/many_entries.py" "$arc" "$n" "$names"
  done
done

if [ -n "$ref" ]; then
  for arc in "$work"/many-*.lzh; do
    for cmd in "l -x1" "v" "t"; do
      cmp <("$ours" $cmd "$arc") <("$ref" $cmd "$arc") >/dev/null ||
        { echo "output differs from $ref: $cmd $arc" >&2; exit 1; }
    done
  done
  echo "output byte for byte as $ref's (l -x1, v, t)"
fi

printf '\n%-9s %-20s %10s %10s %10s %10s %10s %10s %7s %7s\n' cores archive \
  "l -x1 MiB" "v MiB" "t MiB" "lhasa MiB" "l -x1 s" "lhasa s" ratio goal
while read -r mode cpus; do
  for n in 100000 1000000; do
    goal=$([ "$n" = 100000 ] && echo 16 || echo 64)
    for names in ascii japanese; do
      arc=$work/many-$n-$names.lzh
      l=$(bench_peak_mib "$cpus" "$ours" l -x1 "$arc")
      v=$(bench_peak_mib "$cpus" "$ours" v "$arc")
      t=$(bench_peak_mib "$cpus" "$ours" t "$arc")
      p=$(bench_peak_mib "$cpus" lhasa l "$arc")
      ls=$(bench_median_s "$cpus" "$runs" "$ours" l -x1 "$arc")
      ps=$(bench_median_s "$cpus" "$runs" lhasa l "$arc")
      printf '%-9s %-20s %10s %10s %10s %10s %10.3f %10.3f %7.2f %7s\n' "$mode" "$n $names" \
        "$l" "$v" "$t" "$p" "$ls" "$ps" "$(echo "$ls / $ps" | bc -l)" "$goal"
    done
  done
done < <(bench_modes)
echo "peak resident memory (GNU time -v); times: median of $runs runs; ratio: ours / lhasa;"
echo "goal: the peak of l -x1 in MiB"
