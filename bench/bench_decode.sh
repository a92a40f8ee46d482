#!/usr/bin/env bash
# Extraction through the CLI against the peers, side by side in one run:
# `unlha x` (ours) vs bsdtar, 7zz and lhasa, each extracting a whole archive
# to a fresh folder. The data is 20 MB of text (package changelogs and
# licences, repeated) and 20 MB of machine code (cc1plus, or the largest ELF
# found), packed by jlha at -lh5- and -lh7-. Prints the hyperfine medians,
# our ratio to each peer (goal: <= 0.5 of bsdtar) and the peak resident
# memory of each tool (/usr/bin/time -v).
#   bench/bench_decode.sh [path/to/unlha]      (default: build/native/unlha)
# $BENCH_WORK holds the data and archives (made once; default build/bench),
# $BENCH_OUT the extraction folders (default: /dev/shm, so the disk does not
# blur the figures), $BENCH_RUNS the runs per command (default 10).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${BENCH_WORK:-$root/build/bench}
runs=${BENCH_RUNS:-10}
ours=${1:-$root/build/native/unlha}
size=20000000

. "$root/bench/common.sh"
ours=$(unlha_path "$ours")
need_tools hyperfine bsdtar 7zz lhasa jlha /usr/bin/time python3

mkdir -p "$work"
cd "$work"

# ---- data, made once ---------------------------------------------------------
# Repeats the stream of its input files until `size` bytes.
repeat_to_size() {
  local src=$1 dst=$2
  [ -s "$src" ] || { echo "no input for $dst" >&2; exit 1; }
  while [ "$(stat -c %s "$dst" 2>/dev/null || echo 0)" -lt "$size" ]; do cat "$src" >>"$dst"; done
  truncate -s "$size" "$dst"
}
if [ ! -s text.dat ]; then
  : >text.src
  for f in /usr/share/doc/*/changelog*.gz; do gzip -dc "$f" 2>/dev/null >>text.src || true; done
  cat /usr/share/common-licenses/* >>text.src 2>/dev/null || true
  repeat_to_size text.src text.dat
  rm -f text.src
fi
if [ ! -s binary.dat ]; then
  elf=/usr/lib/gcc/x86_64-linux-gnu/12/cc1plus
  if [ ! -f "$elf" ]; then
    elf=$(find /usr/lib /usr/bin -type f -size +5M -exec sh -c \
      'head -c4 "$1" | grep -q ELF && echo "$(stat -c %s "$1") $1"' _ {} \; 2>/dev/null |
      sort -n | tail -1 | cut -d' ' -f2)
  fi
  head -c "$size" "$elf" >binary.dat
  [ "$(stat -c %s binary.dat)" -eq "$size" ] || repeat_to_size "$elf" binary.dat
fi
archives=()
for data in text binary; do
  for m in 5 7; do
    a=$data-lh$m.lzh
    # jlha stores the name as given: pack from here so it is a bare name.
    [ -s "$a" ] || jlha "ao${m}q" "$a" "$data.dat" >/dev/null
    archives+=("$a")
  done
done

# ---- timing -------------------------------------------------------------------
out=${BENCH_OUT:-$( [ -w /dev/shm ] && echo /dev/shm || echo "$work")}/sorvane-bench-$$
mkdir -p "$out"
trap 'rm -rf "$out"' EXIT
tools=(ours bsdtar 7zz lhasa)
command_for() {  # tool archive folder
  case $1 in
    ours) echo "$ours x -c $work/$2 $3/" ;;
    bsdtar) echo "bsdtar -xf $work/$2 -C $3" ;;
    7zz) echo "7zz x -y -o$3 $work/$2" ;;
    lhasa) echo "lhasa xqfw=$3 $work/$2" ;;
  esac
}

# Every tool must give back the original bytes before its time counts.
for a in "${archives[@]}"; do
  data=${a%-lh?.lzh}.dat
  for t in "${tools[@]}"; do
    rm -rf "$out/check" && mkdir -p "$out/check"
    $(command_for "$t" "$a" "$out/check") >/dev/null 2>&1 || true
    cmp -s "$out/check/$data" "$data" || { echo "$t did not extract $a correctly" >&2; exit 1; }
  done
done

results=$work/results
mkdir -p "$results"
for a in "${archives[@]}"; do
  args=()
  for t in "${tools[@]}"; do
    args+=(-n "$t" --prepare "sh -c 'rm -rf $out/$t && mkdir -p $out/$t'" "$(command_for "$t" "$a" "$out/$t")")
  done
  echo "--- $a"
  hyperfine -N --warmup 1 --runs "$runs" --style basic --export-json "$results/${a%.lzh}.json" \
    "${args[@]}" >/dev/null
  for t in "${tools[@]}"; do
    rm -rf "$out/$t" && mkdir -p "$out/$t"
    # shellcheck disable=SC2046
    /usr/bin/time -v $(command_for "$t" "$a" "$out/$t") >/dev/null 2>"$results/${a%.lzh}.$t.time" ||
      true
  done
done

# ---- table --------------------------------------------------------------------
python3 - "$results" "${archives[@]}" <<'PY'
import json, re, sys
results, archives = sys.argv[1], sys.argv[2:]
tools = ["ours", "bsdtar", "7zz", "lhasa"]
def peak_mb(a, t):
    text = open(f"{results}/{a}.{t}.time").read()
    m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", text)
    return int(m.group(1)) / 1024 if m else float("nan")
print("\nwall time, median ms (20,000,000 bytes out), and ours / peer")
print(f"{'archive':<14}" + "".join(f"{t:>9}" for t in tools) +
      "".join(f"{'/'+t:>9}" for t in tools[1:]))
for a in archives:
    a = a[:-4]
    med = {r["command"]: r["median"] * 1000 for r in json.load(open(f"{results}/{a}.json"))["results"]}
    print(f"{a:<14}" + "".join(f"{med[t]:9.1f}" for t in tools) +
          "".join(f"{med['ours'] / med[t]:9.2f}" for t in tools[1:]))
print("\npeak resident memory, MB, and ours / peer")
print(f"{'archive':<14}" + "".join(f"{t:>9}" for t in tools) +
      "".join(f"{'/'+t:>9}" for t in tools[1:]))
for a in archives:
    a = a[:-4]
    mem = {t: peak_mb(a, t) for t in tools}
    print(f"{a:<14}" + "".join(f"{mem[t]:9.1f}" for t in tools) +
          "".join(f"{mem['ours'] / mem[t]:9.2f}" for t in tools[1:]))
print("\ngoal: ours <= 0.50 x bsdtar's wall time")
PY
