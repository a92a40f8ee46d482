#!/usr/bin/env bash
# Every speed and memory figure of our goals in one run, on one core and on
# all cores, each against its yardstick:
#   compression  bench_encode.sh: sizes against jlha, the default level's
#                time against our own -e0 (goals: size <= 0.98 x jlha,
#                time <= 1.8 x -e0, at -lh5- -lh6- -lh7-, text and binary);
#   listing      bench_list.sh: l -x1 of 10,000 entries <= 0.35 x lhasa;
#   extraction   bench_decode.sh: x of 20 MB <= 0.45 x bsdtar;
#   Open         bench_open.sh: Sorvane under Wine, OK to all rows <= 150 ms;
#   rows         bench_rows.sh: the window's Extract (selected) of every row
#                <= 1.2 x its Extract all <= 1.2 x unlha.exe x -n, and Delete
#                of 2,000 rows <= 20 s, under Wine;
#   memory       the peak resident memory of a at each level (-o5, -o7), x
#                and t, on 20 MB and on 60 MB: <= 64 MiB whatever the input
#                size (the listing's, which grows with the entries and not
#                with their size, is bench_list.sh's).
# Each script prints its own tables as it goes; the run ends with one table
# of every figure, one core and all cores side by side.
#   bench/bench_all.sh            (taskset -c 13,14 bench/bench_all.sh keeps
#                                  it on two cores; one core is the first)
# $BENCH_WORK (build/bench) holds data and results; BENCH_SKIP_OPEN=1 leaves
# out the Wine part. The scripts' own settings ($BENCH_ROUNDS, $BENCH_RUNS,
# RUNS, ...) pass through; each quoted time is a median of at least 5 runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/common.sh"
work=${BENCH_WORK:-$root/build/bench}
mkdir -p "$work"
work=$(cd "$work" && pwd)
export BENCH_WORK=$work
summary=$work/summary.tsv
: >"$summary"
export BENCH_SUMMARY=$summary
one=$(bench_cpus_one)
all=$(bench_cpus_all)
unlha=$root/build/native/unlha

cmake -S "$root" -B "$root/build/native" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/native" --target unlha >/dev/null

# ---- compression: bench_encode.sh as it stands, once per set of cores -------
for mode in one all; do
  cpus=$([ $mode = one ] && echo "$one" || echo "$all")
  echo "=== compression, $mode core(s) ($cpus): bench/bench_encode.sh"
  taskset -c "$cpus" "$root/bench/bench_encode.sh" "$root/build/native" | tee "$work/encode.$mode.txt"
  # Its rows: data method level bytes size-ratio wall ... (jlha's row first).
  python3 - "$work/encode.$mode.txt" "$mode" >>"$summary" <<'PY'
import re, sys
rows = {}
for ln in open(sys.argv[1]):
    m = re.match(r"\s*(\w+)\s+(-lh\d-)\s+(jlha|fast|default|max)\s+(\d+)\s+([\d.]+)\s+([\d.]+)s", ln)
    if m:
        rows[(m[1], m[2], m[3])] = (int(m[4]), float(m[6]))
for (data, method, level), (size, wall) in rows.items():
    if level != "default":
        continue
    jlha, fast = rows.get((data, method, "jlha")), rows.get((data, method, "fast"))
    if jlha:
        print(f"a {method} {data}, default level: size / jlha\t{sys.argv[2]}\t{size} B\tjlha"
              f"\t{jlha[0]} B\t{size / jlha[0]:.4f}\t0.98")
    if fast:
        print(f"a {method} {data}, default level: time / -e0\t{sys.argv[2]}\t{wall:.3f} s\t-e0"
              f"\t{fast[1]:.3f} s\t{wall / fast[1]:.2f}\t1.8")
PY
done

# ---- listing and extraction ----------------------------------------------------
echo "=== listing: bench/bench_list.sh"
"$root/bench/bench_list.sh" "$unlha"
echo "=== extraction: bench/bench_decode.sh"
"$root/bench/bench_decode.sh" "$unlha"

# ---- Open under Wine -----------------------------------------------------------
if [ -z "${BENCH_SKIP_OPEN:-}" ]; then
  echo "=== Open under Wine, one core ($one): bench/bench_open.sh"
  # Wine can fail to start a program now and then: the rest of the run goes on.
  BENCH_SUMMARY_MODE=one BENCH_PROGRAM_ONLY=1 taskset -c "$one" "$root/bench/bench_open.sh" ||
    echo "bench_all: the one-core Open run failed" >&2
  echo "=== Open under Wine, all cores ($all): bench/bench_open.sh"
  BENCH_SUMMARY_MODE=all "$root/bench/bench_open.sh" || echo "bench_all: the Open run failed" >&2
  echo "=== the window's row commands under Wine, one core and all cores: bench/bench_rows.sh"
  "$root/bench/bench_rows.sh" || echo "bench_all: the rows run failed" >&2
fi

# ---- memory: every command, every level, two input sizes -----------------------
echo "=== peak resident memory, all cores ($all), MiB"
mem=$work/memory
rm -rf "$mem" && mkdir -p "$mem/out"
cp "$work/text.dat" "$mem/t20.dat"
cat "$work/text.dat" "$work/binary.dat" "$work/text.dat" >"$mem/t60.dat"
printf '%-26s %9s %9s\n' command 20MB 60MB
row() {  # label, then the command, with SIZE standing for the input's size
  local label=$1 s k line=""
  shift
  for s in 20 60; do
    rm -rf "$mem/out" "$mem/a.lzh" && mkdir -p "$mem/out"
    k=$(bench_peak_kib "$all" "${@//SIZE/$s}")
    line+=$(awk -v k="$k" 'BEGIN { printf " %9.1f", k / 1024 }')
    awk -v k="$k" -v f="$label, $s MB input: peak memory / 64 MiB" \
      'BEGIN { printf "%s\tall\t%.1f MiB\tlimit\t64 MiB\t%.3f\t1.0\n", f, k / 1024, k / 1024 / 64 }' \
      >>"$summary"
  done
  printf '%-26s%s\n' "$label" "$line"
}
for m in 5 7; do
  for e in 0 1 2; do
    row "a -o$m -e$e" "$unlha" a -o$m -e$e "$mem/a.lzh" "$mem/tSIZE.dat"
  done
done
for s in 20 60; do "$unlha" a -o7 "$mem/a$s.lzh" "$mem/t$s.dat" >/dev/null; done
row "x -c (-lh7-)" "$unlha" x -c "$mem/aSIZE.lzh" "$mem/out/"
row "t (-lh7-)" "$unlha" t "$mem/aSIZE.lzh"
rm -rf "$mem"

# ---- every figure ------------------------------------------------------------------
python3 - "$summary" "$one" "$all" <<'PY'
import sys
from collections import OrderedDict
figures = OrderedDict()
for ln in open(sys.argv[1]):
    f = ln.rstrip("\n").split("\t")
    if len(f) != 7:
        continue
    figure, mode, ours, yard, value, ratio, goal = f
    figures.setdefault(figure, {})[mode] = (ours, yard, value, float(ratio), float(goal))
print(f"\n=== every figure: ratio to the yardstick (one core: {sys.argv[2]}; all: {sys.argv[3]})")
print(f"{'figure':<62}{'one core':>10}{'all cores':>11}{'goal':>7}  met")
unmet = 0
for figure, modes in figures.items():
    cells, ok = [], True
    goal = None
    for mode in ("one", "all"):
        if mode in modes:
            _, _, _, ratio, goal = modes[mode]
            cells.append(f"{ratio:.3f}")
            ok = ok and ratio <= goal
        else:
            cells.append("-")
    unmet += not ok
    print(f"{figure:<62}{cells[0]:>10}{cells[1]:>11}{goal:>7.2f}  {'yes' if ok else 'NO'}")
print(f"{unmet} figure(s) not met" if unmet else "every figure met")
PY
