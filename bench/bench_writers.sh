#!/usr/bin/env bash
# The cost of writers waiting for each other: 12 `unlha a arc.lzh fN.txt`
# started at once on one archive (20 MB stored, as in the report that lost
# 85 of 90 changes) against the same 12 run one after another. With the
# writers' lock every one of the 12 rewrites the archive in turn, so the
# concurrent run can be no faster than the sequential one; what it costs
# beyond that is the waiting (polls of up to 4 ms). Both keep all 12 files
# (checked). Prints medians and concurrent / sequential within each round,
# on one core and on all cores.
#   bench/bench_writers.sh [path/to/unlha]   (default build/native/unlha)
# $BENCH_OUT holds the archives (default /dev/shm); $BENCH_ROUNDS rounds
# (default 5) of $BENCH_RUNS runs (default 5); $BENCH_CORES (common.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${BENCH_ROUNDS:-5}
runs=${BENCH_RUNS:-5}
ours=${1:-$root/build/native/unlha}
. "$root/bench/common.sh"
ours=$(unlha_path "$ours")
need_tools hyperfine python3 taskset
out=$(mktemp -d "${BENCH_OUT:-/dev/shm}/bench-writers.XXXXXX")
trap 'rm -rf "$out"' EXIT
results=$out/results
mkdir -p "$results"
cd "$out"
head -c 20000000 /dev/urandom >noise.bin
"$ours" a -z base.lzh noise.bin >/dev/null
for i in $(seq 1 12); do echo "file $i" >"f$i.txt"; done
cat >concurrent.sh <<SH
for i in \$(seq 1 12); do "$ours" a -m2 arc.lzh f\$i.txt & done
wait
SH
cat >sequential.sh <<SH
for i in \$(seq 1 12); do "$ours" a -m2 arc.lzh f\$i.txt; done
SH
for way in concurrent sequential; do
  cp base.lzh arc.lzh
  bash $way.sh
  n=$("$ours" l arc.lzh | grep -c '^f[0-9]*\.txt' || true)
  [ "$n" = 12 ] || { echo "bench_writers: $way kept $n of 12 files" >&2; exit 1; }
done
while read -r mode cpus; do
  bench_rounds "$results/$mode.json" "$rounds" "$cpus" -N --warmup 1 --runs "$runs" \
    --prepare "cp base.lzh arc.lzh" \
    -n "12 at once" "bash concurrent.sh" -n "12 in turn" "bash sequential.sh"
  echo "$mode $cpus" >"$results/$mode.cpus"
done < <(bench_modes)

BENCH_LIB=$root/bench python3 - "$results" $(bench_modes | cut -d' ' -f1) <<'PY'
import os, sys
sys.path.insert(0, os.environ["BENCH_LIB"])
import rounds
results, modes = sys.argv[1], sys.argv[2:]
print()
for mode in modes:
    print(f"{mode}: cores {open(f'{results}/{mode}.cpus').read().split()[1]}")
print(f"{'cores':<6}{'12 at once':>12}{'12 in turn':>12}{'ratio':>8}")
for mode in modes:
    r = rounds.load(f"{results}/{mode}.json")
    a, b = r["12 at once"]["median"] * 1e3, r["12 in turn"]["median"] * 1e3
    print(f"{mode:<6}{a:>10.1f}ms{b:>10.1f}ms{rounds.ratio(r, '12 at once', '12 in turn'):>8.2f}")
print("medians; ratio: median over rounds of at once / in turn in the same round")
PY
