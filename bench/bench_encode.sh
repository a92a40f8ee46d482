#!/usr/bin/env bash
# Compression benchmark: our encoder (unlha a -oN -e0/-e1/-e2) against jlha
# at -lh5-, -lh6- and -lh7- on 20 MB each of text, of a compiler binary, of
# repeated text (numbered lines that differ only in their number) and of
# byte runs (a few byte values in runs of 1 to 400, as in bitmaps and disk
# images), on one core and on every core this script may use, in one run.
#
# Runs are interleaved (each round runs every command once), so a machine
# whose speed drifts moves all commands alike; a figure is the median of
# the rounds. For every data set and method it prints the archive size and
# its ratio to jlha's, the median wall time and its ratios to our own -e0
# and to jlha (whose ~0.15 s Java start-up, shown first, is part of its
# time), the median CPU time (user + system: on a busy machine other
# processes may share the one core, which wall time counts and CPU time does
# not) and its ratio to -e0, and the peak resident memory (GNU time). The last lines check the
# default level's goals on one core: size <= 0.98 x jlha, wall <= 1.8 x -e0 (text and
# binary), and that the maximum level is never larger than the default (every data set).
#
#   bench/bench_encode.sh [BUILD_DIR]      (default build/native)
#   RUNS=5            rounds per command (at least 5 for the goals)
#   LEVELS="0 1 2"    our levels; METHODS="5 6 7"; DATA="text bin rep runs"
#   BENCH_CORE=N      the one core (default: the first this script may use)
#   BENCH_DIR=DIR     data and archives (default /tmp/sorvane-bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/native}
runs=${RUNS:-5}
levels=${LEVELS:-0 1 2}
methods=${METHODS:-5 6 7}
datasets=${DATA:-text bin rep runs}
work=${BENCH_DIR:-/tmp/sorvane-bench}
mkdir -p "$work"

for tool in jlha taskset python3; do
  command -v "$tool" >/dev/null || { echo "bench_encode: $tool is not installed" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "bench_encode: GNU time is not installed" >&2; exit 1; }
if [ ! -x "$build/unlha" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target unlha >/dev/null
unlha=$build/unlha

# Text: licenses, copyright files and changelogs; binary: the C++ compiler.
text=$work/text20m bin=$work/bin20m
if [ ! -s "$text" ]; then
  {
    cat /usr/share/common-licenses/* 2>/dev/null || true
    for d in /usr/share/doc/*/; do
      [ -f "$d/copyright" ] && cat "$d/copyright"
      for c in "$d"/changelog*.gz; do [ -f "$c" ] && zcat "$c"; done
    done 2>/dev/null || true
  } | head -c 20000000 >"$text"
fi
if [ ! -s "$bin" ]; then
  cc1plus=$(ls /usr/lib/gcc/x86_64-linux-gnu/*/cc1plus 2>/dev/null | head -1)
  head -c 20000000 "${cc1plus:-$(command -v g++)}" >"$bin"
fi
# Repeated text and byte runs, made the same on every machine.
[ -s "$work/rep20m" ] || python3 - "$work/rep20m" <<'PY'
import sys
with open(sys.argv[1], "w") as f:
    i = 0
    while f.tell() < 20000000:
        f.write(f"This is line number {i} of the test file, repeated.\n")
        i += 1
    f.truncate(20000000)
PY
[ -s "$work/runs20m" ] || python3 - "$work/runs20m" <<'PY'
import random, sys
r = random.Random(20)
out = bytearray()
while len(out) < 20000000:
    out += bytes([r.choice(b" \n=-*#0")]) * r.randint(1, 400)
open(sys.argv[1], "wb").write(out[:20000000])
PY

all_cores=$(taskset -pc $$ | sed 's/.*: //')
one_core=${BENCH_CORE:-$(echo "$all_cores" | sed 's/[,-].*//')}
results=$work/encode_results.txt
: >"$results"

# run CORES NAME ARCHIVE COMMAND...: one timed run; appends
# "cores name wall_s peak_kb user_s sys_s bytes"
run() {
  local cores=$1 name=$2 out=$3; shift 3
  rm -f "$out"
  local t0=$EPOCHREALTIME
  /usr/bin/time -f '%M %U %S' -o "$work/rss" taskset -c "$cores" "$@" >/dev/null 2>&1
  local t1=$EPOCHREALTIME
  local wall
  wall=$(python3 -c "print('%.4f' % ($t1 - $t0))")
  echo "$cores $name $wall $(tail -1 "$work/rss") $(stat -c %s "$out")" >>"$results"
}

: >"$work/empty"
for r in $(seq "$runs"); do
  run "$one_core" startup "$work/s.lzh" jlha aq "$work/s.lzh" "$work/empty"
done
for cores in "$one_core" "$all_cores"; do
  for data in $datasets; do
    file=$work/${data}20m
    for m in $methods; do
      for r in $(seq "$runs"); do
        run "$cores" "$data/$m/jlha" "$work/j.lzh" jlha aqo$m "$work/j.lzh" "$file"
        for e in $levels; do
          run "$cores" "$data/$m/e$e" "$work/o.lzh" "$unlha" a -o$m -e$e "$work/o.lzh" "$file"
        done
      done
    done
  done
done

python3 - "$results" "$one_core" "$all_cores" "$runs" "$datasets" <<'EOF'
import statistics, sys
path, one, every, runs, datasets = sys.argv[1:]
datasets = datasets.split()
rows = {}
for line in open(path):
    cores, name, wall, rss, user, system, size = line.split()
    r = rows.setdefault((cores, name), {"wall": [], "cpu": [], "rss": 0, "size": int(size)})
    r["wall"].append(float(wall))
    r["cpu"].append(float(user) + float(system))
    r["rss"] = max(r["rss"], int(rss))
med = {k: statistics.median(v["wall"]) for k, v in rows.items()}
cpu = {k: statistics.median(v["cpu"]) for k, v in rows.items()}
print("jlha start-up (one empty file, one core): %.3f s" % med[(one, "startup")])
goals = []
sets = [("one core: taskset -c " + one, one)]
if every != one:  # run on one core only: one table, not the same twice
    sets.append(("all cores: taskset -c " + every, every))
for label, cores in sets:
    print()
    print("%s; medians of %s rounds" % (label, runs))
    print("%-5s %-6s %-5s %10s %9s %8s %7s %7s %8s %7s %9s" %
          ("data", "method", "level", "bytes", "size/jlha", "wall s", "/-e0", "/jlha", "cpu s",
           "/-e0", "peak MiB"))
    def order(n):
        data, m, level = n.split("/")
        return (datasets.index(data), m, level != "jlha", level)
    names = sorted({n for c, n in rows if c == cores and n != "startup"}, key=order)
    for name in names:
        data, m, level = name.split("/")
        r = rows[(cores, name)]
        j = rows[(cores, "%s/%s/jlha" % (data, m))]
        e0 = med.get((cores, "%s/%s/e0" % (data, m)))
        w = med[(cores, name)]
        size_ratio = r["size"] / j["size"]
        vs_e0 = w / e0 if e0 else float("nan")
        c = cpu[(cores, name)]
        c0 = cpu.get((cores, "%s/%s/e0" % (data, m)))
        cpu_e0 = c / c0 if c0 else float("nan")
        print("%-5s -lh%s- %-5s %10d %9.4f %8.3f %7.3f %7.3f %8.3f %7.3f %9.1f" %
              (data, m, level if level == "jlha" else "-" + level, r["size"], size_ratio, w, vs_e0,
               w / med[(cores, "%s/%s/jlha" % (data, m))], c, cpu_e0, r["rss"] / 1024))
        if cores == one and level == "e1" and data in ("text", "bin"):
            goals.append((data, m, size_ratio, vs_e0, cpu_e0))
if goals:
    print()
    print("default level (-e1) on one core: size <= 0.98 x jlha, wall <= 1.8 x -e0")
    for data, m, s, t, c in goals:
        print("  %-5s -lh%s-  size %.4f %-4s  wall %.3f %-4s (cpu %.3f)" %
              (data, m, s, "met" if s <= 0.98 else "NOT", t, "met" if t <= 1.8 else "NOT", c))
# The maximum level's size over the default's: never above 1.
pairs = sorted({tuple(n.split("/")[:2]) for c, n in rows if c == one and n.endswith("/e2")},
               key=lambda p: (datasets.index(p[0]), p[1]))
pairs = [p for p in pairs if (one, "%s/%s/e1" % p) in rows]
if pairs:
    print()
    print("maximum level (-e2) / default (-e1), size: never above 1")
    for data, m in pairs:
        ratio = rows[(one, "%s/%s/e2" % (data, m))]["size"] / rows[(one, "%s/%s/e1" % (data, m))]["size"]
        print("  %-5s -lh%s-  %.4f %s" % (data, m, ratio, "met" if ratio <= 1 else "NOT"))
EOF
