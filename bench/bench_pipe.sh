#!/usr/bin/env bash
# An archive read from a pipe: `cat A | unlha t -`, which copies the stream
# into an unnamed temporary file before it reads it, against `unlha t A` on
# the file and against `cat A | lhasa t -`, which reads the pipe as it
# comes. The archive (made once in $BENCH_WORK): $BENCH_MB MB of random
# bytes (stored) and 40 copies of lha/ (-e0), about 70 MB in all. Prints
# the hyperfine medians and the ratios, on any core and on one core
# (taskset -c $BENCH_CPU, default the first this script may use).
#   bench/bench_pipe.sh [path/to/unlha]      (default: build/native/unlha)
# $BENCH_RUNS: runs per command (default 10).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${BENCH_WORK:-$root/build/bench}
runs=${BENCH_RUNS:-10}
mb=${BENCH_MB:-60}
ours=${1:-$root/build/native/unlha}

. "$root/bench/common.sh"
ours=$(unlha_path "$ours")
need_tools hyperfine lhasa python3 taskset
cpu=${BENCH_CPU:-$(bench_cpus_one)}

arc=$work/pipe_${mb}mb.lzh
if [ ! -s "$arc" ]; then
  src=$work/pipe_src
  rm -rf "$src" && mkdir -p "$src"
  for i in $(seq 40); do cp -r "$root/lha" "$src/lha$i"; done
  head -c "$((mb * 1000000))" /dev/urandom >"$src/rand.bin"
  "$ours" a -m2 -e0 "$arc" "$src\\" >/dev/null
  rm -rf "$src"
fi

json=$(mktemp)
trap 'rm -f "$json"' EXIT
printf '%-10s %10s %10s %10s %12s %12s\n' cores file_ms pipe_ms lhasa_ms pipe/file pipe/lhasa
for pin in any "$cpu"; do
  pre=""
  [ "$pin" = any ] || pre="taskset -c $pin "
  hyperfine --warmup 2 --runs "$runs" --export-json "$json" \
    -n file "$pre$ours t $arc" -n pipe "cat $arc | $pre$ours t -" \
    -n lhasa "cat $arc | ${pre}lhasa t -" >/dev/null 2>&1
  python3 - "$json" "$pin" <<'PY'
import json, sys
r = {x["command"]: x["median"] * 1e3 for x in json.load(open(sys.argv[1]))["results"]}
cores = "any" if sys.argv[2] == "any" else "cpu " + sys.argv[2]
print(f"{cores:<10} {r['file']:10.1f} {r['pipe']:10.1f} {r['lhasa']:10.1f}"
      f" {r['pipe'] / r['file']:12.2f} {r['pipe'] / r['lhasa']:12.2f}")
PY
done
