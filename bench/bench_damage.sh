#!/usr/bin/env bash
# Damaged archives (bench/damage.py): archives of eight entries from our own
# writer and from jlha, levels 0-2, stored, -lh5- and -lh7-, each damaged
# once in one of eleven ways (a header bit flipped, a header's first 24 bytes
# zeroed, its method id overwritten, the header cut out, 300 bytes inserted
# before it, a data bit flipped, the file cut inside the data, the packed
# size overwritten, a 512-byte sector zeroed, 100 bytes of data lost, bits
# flipped in two headers) at the first, a middle and the last entry, and
# extracted by unlha, lhasa and 7zz: entries recovered of those left intact,
# files written with wrong bytes, silent exits (status 0). Goal for unlha:
# >= 99 % recovered, 0 wrong, 0 silent. This counts results, not time.
#   bench/bench_damage.sh [path/to/unlha] [readers...]
# Archives and results stay in $BENCH_WORK/damage (default build/bench).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${BENCH_WORK:-$root/build/bench}/damage
ours=${1:-$root/build/native/unlha}
shift || true

. "$root/bench/common.sh"
ours=$(unlha_path "$ours")
need_tools python3 lhasa 7zz
command -v jlha >/dev/null || echo "note: no jlha, only our own archives are damaged" >&2
python3 "$root/bench/damage.py" "$work" "$ours" "$@"
