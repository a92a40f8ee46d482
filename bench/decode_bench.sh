#!/usr/bin/env bash
# Decoding speed against the peers, side by side: 20 MB of text and 20 MB of
# machine code, packed by jlha at -lh5- and -lh7-, each extracted to stdout
# by our decoder (read + decode + CRC + write, as a whole process), bsdtar,
# lhasa and 7zz. Prints medians (hyperfine), MB/s and the ratio to bsdtar,
# and the same ratio in CPU time (user + system), steadier on a busy machine.
#   bench/decode_bench.sh [work-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-${TMPDIR:-/tmp}/sorvane-decode-bench}
mkdir -p "$work"
cd "$work"

# The benchmark program, built from the decoder sources alone.
cxx=${CXX:-c++}
"$cxx" -std=c++20 -O3 -DNDEBUG -I"$root" -o decode_bench "$root/bench/decode_bench.cpp" \
  "$root"/lha/decode/{huffman_decode,decode_lh,decode_lh1,decode_lz,decode_pm,decode_window,decoder}.cpp \
  "$root"/lha/format/{crc16,method}.cpp "$root"/lha/common/result.cpp

size=20000000
if [ ! -s text.bin ]; then
  find /usr/share/doc /usr/share/common-licenses -type f \
    \( -name '*.txt' -o -name copyright -o -name 'README*' -o -name changelog -o -name NEWS \) \
    -size +1k 2>/dev/null | sort | xargs cat 2>/dev/null | head -c $size >text.bin || true
fi
if [ ! -s code.bin ]; then
  bin=$(ls /usr/lib/gcc/x86_64-linux-gnu/*/cc1plus 2>/dev/null | head -1)
  head -c $size "${bin:-/usr/bin/g++}" >code.bin
fi
for data in text code; do
  for m in 5 7; do
    [ -s "$data$m.lzh" ] || jlha "ao${m}q" "$data$m.lzh" "$data.bin" >/dev/null
  done
done

printf '\n%-10s %-9s %9s %9s %9s %9s %9s\n' archive tool median_ms MB/s x_bsdtar cpu_ms x_cpu
for a in text5 text7 code5 code7; do
  ./decode_bench -x "$a.lzh" >/dev/null  # checks the CRC, fails loudly
  bytes=$(stat -c %s "${a%?}.bin")
  hyperfine -N -w 2 -r 10 --export-json "$a.json" \
    -n ours "./decode_bench -x $a.lzh" \
    -n bsdtar "bsdtar -xOf $a.lzh" \
    -n lhasa "lhasa -pq $a.lzh" \
    -n 7zz "7zz e -so $a.lzh" >/dev/null
  python3 - "$a" "$bytes" <<'PY'
import json, sys
name, size = sys.argv[1], int(sys.argv[2])
runs = json.load(open(name + ".json"))["results"]
wall = {r["command"]: r["median"] for r in runs}
cpu = {r["command"]: r["user"] + r["system"] for r in runs}
for tool, t in wall.items():
    print(f"{name:<10} {tool:<9} {t*1e3:9.1f} {size/t/1e6:9.1f} {wall['bsdtar']/t:9.2f}"
          f" {cpu[tool]*1e3:9.1f} {cpu['bsdtar']/cpu[tool]:9.2f}")
PY
done
echo
echo "in-process decode + CRC, best of 10:"
./decode_bench -n 10 text5.lzh text7.lzh code5.lzh code7.lzh
