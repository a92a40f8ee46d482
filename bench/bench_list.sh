#!/usr/bin/env bash
# Listing speed: `unlha l` against `lhasa l` on an archive of 10,000 small
# entries in folders (made once, with our own `a`, else with jlha). Sorvane
# lists every archive it opens, so this is the command users wait for.
# Prints the hyperfine medians side by side and our ratio (goal: <= 0.5).
#   bench/bench_list.sh [path/to/unlha]      (default: build/native/unlha)
# $BENCH_WORK holds the archive (default build/bench), $BENCH_RUNS the runs
# per command (default 30).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${BENCH_WORK:-$root/build/bench}
runs=${BENCH_RUNS:-30}
ours=${1:-$root/build/native/unlha}

. "$root/bench/common.sh"
ours=$(unlha_path "$ours")
need_tools hyperfine lhasa python3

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
entries=$("$ours" l "$arc" | tail -1 | awk '{print $1}')
echo "archive: $arc ($entries entries, $(stat -c %s "$arc") bytes)"

json=$(mktemp)
trap 'rm -f "$json"' EXIT
hyperfine -N --warmup 5 --runs "$runs" --export-json "$json" \
  -n "unlha l" "$ours l $arc" \
  -n "lhasa l" "lhasa l $arc" >/dev/null
python3 - "$json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
ours, peer = r["unlha l"]["median"], r["lhasa l"]["median"]
print(f"{'command':<10}{'median ms':>12}")
for name in ("unlha l", "lhasa l"):
    print(f"{name:<10}{r[name]['median'] * 1000:>12.2f}")
print(f"ratio unlha/lhasa: {ours / peer:.2f} (goal <= 0.50)")
PY
