#!/usr/bin/env bash
# Listing speed: `unlha l -x1` (what Sorvane runs on every archive it opens)
# against `lhasa l` on an archive of 10,000 small entries in folders (made
# once, with our own `a`, else with jlha), on one core and on all cores.
# Prints medians, our ratio (goal: <= 0.35 of lhasa) and peak memory.
#   bench/bench_list.sh [path/to/unlha]      (default: build/native/unlha)
# $BENCH_WORK holds the archive (default build/bench); $BENCH_ROUNDS rounds
# (default 5) of $BENCH_RUNS runs per command (default 10), see rounds.py;
# $BENCH_CORES one, all or both (common.sh); with $BENCH_SUMMARY set, the
# figures are appended there for bench_all.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${BENCH_WORK:-$root/build/bench}
rounds=${BENCH_ROUNDS:-5}
runs=${BENCH_RUNS:-10}
ours=${1:-$root/build/native/unlha}
goal=0.35

. "$root/bench/common.sh"
ours=$(unlha_path "$ours")
need_tools hyperfine lhasa python3 /usr/bin/time

mkdir -p "$work"
cd "$work"
arc=$work/list10k.lzh
if [ ! -s "$arc" ]; then
  rm -rf list10k && mkdir list10k
  # 100 folders of 100 files, sizes 0..199 bytes: the headers dominate.
  python3 - <<'PY'
import os
for d in range(100):
    os.makedirs(f"list10k/dir{d:03d}", exist_ok=True)
    for f in range(100):
        with open(f"list10k/dir{d:03d}/file{f:03d}.txt", "w") as out:
            out.write("x" * ((d * 100 + f) % 200))
PY
  if ! (cd list10k && "$ours" a -m2 "$arc" dir* >/dev/null); then
    rm -f "$arc"
    (cd list10k && jlha a "$arc" dir* >/dev/null)
  fi
  rm -rf list10k
fi
# The totals line counts every entry, the 100 folders' too: 10,100.
entries=$("$ours" l "$arc" | tail -1 | awk '{print $1}')
folders=$("$ours" l -x1 "$arc" | grep -c '/$' || true)
echo "archive: $arc ($entries entries: $((entries - folders)) files in $folders folders," \
  "$(stat -c %s "$arc") bytes)"
echo "$rounds rounds of $runs runs per command"

results=$work/list-results
mkdir -p "$results"
while read -r mode cpus; do
  bench_rounds "$results/$mode.json" "$rounds" "$cpus" -N --warmup 3 --runs "$runs" \
    -n "unlha l -x1" "$ours l -x1 $arc" -n "lhasa l" "lhasa l $arc"
  echo "$(bench_peak_kib "$cpus" "$ours" l -x1 "$arc") $(bench_peak_kib "$cpus" lhasa l "$arc")" \
    >"$results/$mode.peak"
  echo "$mode $cpus" >"$results/$mode.cpus"
done < <(bench_modes)

BENCH_LIB=$root/bench python3 - "$results" "$goal" $(bench_modes | cut -d' ' -f1) <<'PY'
import os, sys
sys.path.insert(0, os.environ["BENCH_LIB"])
import rounds
results, goal, modes = sys.argv[1], float(sys.argv[2]), sys.argv[3:]
# The core lists above the table: a long one would push the columns apart.
print()
for mode in modes:
    print(f"{mode}: cores {open(f'{results}/{mode}.cpus').read().split()[1]}")
print(f"{'cores':<6}{'unlha l -x1':>12}{'lhasa l':>10}{'ratio':>8}{'goal':>7}"
      f"{'peak MiB ours':>15}{'lhasa':>7}")
lines = []
for mode in modes:
    r = rounds.load(f"{results}/{mode}.json")
    ours_kib, peer_kib = map(int, open(f"{results}/{mode}.peak").read().split())
    ratio = rounds.ratio(r, "unlha l -x1", "lhasa l")
    o, p = r["unlha l -x1"]["median"] * 1e3, r["lhasa l"]["median"] * 1e3
    print(f"{mode:<6}{o:>10.2f}ms{p:>8.2f}ms{ratio:>8.2f}{goal:>7.2f}"
          f"{ours_kib / 1024:>15.1f}{peer_kib / 1024:>7.1f}")
    lines.append(f"l -x1 of 10,000 entries / lhasa l\t{mode}\t{o:.2f} ms\tlhasa\t{p:.2f} ms"
                 f"\t{ratio:.3f}\t{goal}\n")
    lines.append(f"l -x1 of 10,000 entries: peak memory / 64 MiB\t{mode}\t{ours_kib / 1024:.1f} MiB"
                 f"\tlimit\t64 MiB\t{ours_kib / 1024 / 64:.3f}\t1.0\n")
print("medians; ratio: median over rounds of ours / lhasa in the same round")
if os.environ.get("BENCH_SUMMARY"):
    open(os.environ["BENCH_SUMMARY"], "a").writelines(lines)
PY
