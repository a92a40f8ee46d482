#!/usr/bin/env bash
# PMarc decoding: `unlha t` against `lhasa t` (the one peer that reads
# PMarc) on the corpus's two long entries, pmarc2/long.pma (-pm2-) and
# pmarc124/pm1_long.pma (-pm1-), 1.2 MB each. Each entry is also repeated
# $BENCH_REPEAT times in one archive (default 10; made in $BENCH_WORK), so
# decoding, not start-up, is what is timed. Prints the hyperfine medians
# side by side and our ratio (goal: <= 0.5), once on any core and once on
# one core (taskset -c $BENCH_CPU, default the first this script may use).
#   bench/bench_pmarc.sh [path/to/unlha]      (default: build/native/unlha)
# $BENCH_RUNS: runs per command (default 10); $SORVANE_CORPUS: the corpus.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${BENCH_WORK:-$root/build/bench}
runs=${BENCH_RUNS:-10}
repeat=${BENCH_REPEAT:-10}
corpus=${SORVANE_CORPUS:-$root/../shared/corpus}
ours=${1:-$root/build/native/unlha}

. "$root/bench/common.sh"
ours=$(unlha_path "$ours")
need_tools hyperfine lhasa python3 taskset
[ -d "$corpus" ] || { echo "no corpus at $corpus (set SORVANE_CORPUS)" >&2; exit 1; }
cpu=${BENCH_CPU:-$(taskset -cp $$ | sed 's/.*: //; s/[,-].*//')}

mkdir -p "$work"
archives=()
for rel in pmarc2/long.pma pmarc124/pm1_long.pma; do
  src=$corpus/$rel
  rep=$work/$(basename "$rel" .pma)_x$repeat.pma
  # The first entry (header and data) $repeat times, then the end mark.
  [ -s "$rep" ] || python3 - "$src" "$rep" "$repeat" <<'PY'
import sys
b = open(sys.argv[1], "rb").read()
end = b[0] + 2 + int.from_bytes(b[7:11], "little")
open(sys.argv[2], "wb").write(b[:end] * int(sys.argv[3]) + b"\0")
PY
  for a in "$src" "$rep"; do
    "$ours" t "$a" >/dev/null || { echo "unlha t $a failed" >&2; exit 1; }
    lhasa t "$a" >/dev/null || { echo "lhasa t $a failed" >&2; exit 1; }
    archives+=("$a")
  done
done

json=$(mktemp)
trap 'rm -f "$json"' EXIT
printf '%-24s %-10s %12s %12s %8s\n' archive cores unlha_ms lhasa_ms ratio
for a in "${archives[@]}"; do
  for pin in any "$cpu"; do
    pre=()
    [ "$pin" = any ] || pre=(taskset -c "$pin")
    hyperfine -N --warmup 2 --runs "$runs" --export-json "$json" \
      -n ours "${pre[*]} $ours t $a" -n lhasa "${pre[*]} lhasa t $a" >/dev/null 2>&1
    python3 - "$json" "$(basename "$a")" "$pin" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
cores = "any" if sys.argv[3] == "any" else "cpu " + sys.argv[3]
print(f"{sys.argv[2]:<24} {cores:<10} {r['ours'] * 1e3:12.2f} {r['lhasa'] * 1e3:12.2f}"
      f" {r['ours'] / r['lhasa']:8.2f}")
PY
  done
done
echo "ratio: unlha / lhasa median wall time (goal <= 0.50)"
