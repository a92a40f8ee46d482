#!/usr/bin/env bash
# Extraction through the CLI against the peers, side by side in one run, on
# one core and on all cores: `unlha x -c` (ours) vs bsdtar, 7zz and lhasa,
# each extracting a whole archive to a fresh folder. The data is 20 MB of
# text (package changelogs and licences, repeated) and 20 MB of machine code
# (cc1plus, or the largest ELF found), packed by jlha at -lh5- and -lh7-.
# Prints the medians, our ratio to each peer (goal: <= 0.45 of bsdtar, on
# one core and with threads) and the peak resident memory of each tool.
#   bench/bench_decode.sh [path/to/unlha]      (default: build/native/unlha)
# $BENCH_WORK holds the data and archives (made once; default build/bench),
# $BENCH_OUT the extraction folders (default: /dev/shm, so the disk does not
# blur the figures); $BENCH_ROUNDS rounds (default 5) of $BENCH_RUNS runs
# per command (default 2), see rounds.py; $BENCH_CORES one, all or both
# (common.sh); with $BENCH_SUMMARY set, the figures are appended there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${BENCH_WORK:-$root/build/bench}
rounds=${BENCH_ROUNDS:-5}
runs=${BENCH_RUNS:-2}
ours=${1:-$root/build/native/unlha}
size=20000000
goal=0.45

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

results=$work/decode-results
mkdir -p "$results"
echo "$rounds rounds of $runs runs per command"
while read -r mode cpus; do
  echo "$mode $cpus" >"$results/$mode.cpus"
  for a in "${archives[@]}"; do
    args=()
    for t in "${tools[@]}"; do
      args+=(-n "$t" --prepare "sh -c 'rm -rf $out/$t && mkdir -p $out/$t'" "$(command_for "$t" "$a" "$out/$t")")
    done
    echo "--- $mode core(s): $a"
    bench_rounds "$results/$mode.${a%.lzh}.json" "$rounds" "$cpus" -N --warmup 1 --runs "$runs" "${args[@]}"
    for t in "${tools[@]}"; do
      rm -rf "$out/$t" && mkdir -p "$out/$t"
      # shellcheck disable=SC2046
      bench_peak_kib "$cpus" $(command_for "$t" "$a" "$out/$t") >"$results/$mode.${a%.lzh}.$t.peak"
    done
  done
done < <(bench_modes)

# ---- table --------------------------------------------------------------------
BENCH_LIB=$root/bench python3 - "$results" "$goal" "${archives[*]}" $(bench_modes | cut -d' ' -f1) <<'PY'
import os, sys
sys.path.insert(0, os.environ["BENCH_LIB"])
import rounds
results, goal, archives, modes = sys.argv[1], float(sys.argv[2]), sys.argv[3].split(), sys.argv[4:]
tools = ["ours", "bsdtar", "7zz", "lhasa"]
lines = []
for mode in modes:
    cpus = open(f"{results}/{mode}.cpus").read().split()[1]
    print(f"\n{mode} core{'s' if mode == 'all' else ''} ({cpus}): wall time, median ms "
          f"(20,000,000 bytes out), and ours / peer")
    print(f"{'archive':<12}" + "".join(f"{t:>9}" for t in tools) +
          "".join(f"{'/' + t:>9}" for t in tools[1:]) + f"{'peak MiB':>10}{'bsdtar':>8}")
    for a in archives:
        a = a[:-4]
        r = rounds.load(f"{results}/{mode}.{a}.json")
        peak = {t: int(open(f"{results}/{mode}.{a}.{t}.peak").read() or 0) / 1024 for t in tools}
        ratio = {t: rounds.ratio(r, "ours", t) for t in tools[1:]}
        print(f"{a:<12}" + "".join(f"{r[t]['median'] * 1e3:9.1f}" for t in tools) +
              "".join(f"{ratio[t]:9.2f}" for t in tools[1:]) +
              f"{peak['ours']:10.1f}{peak['bsdtar']:8.1f}")
        lines.append(f"x {a} / bsdtar -x\t{mode}\t{r['ours']['median'] * 1e3:.1f} ms\tbsdtar"
                     f"\t{r['bsdtar']['median'] * 1e3:.1f} ms\t{ratio['bsdtar']:.3f}\t{goal}\n")
        lines.append(f"x {a}: peak memory / 64 MiB\t{mode}\t{peak['ours']:.1f} MiB\tlimit\t64 MiB"
                     f"\t{peak['ours'] / 64:.3f}\t1.0\n")
print(f"\ngoal: ours <= {goal:.2f} x bsdtar's wall time; ratios are medians over rounds of "
      "ours / peer in the same round")
if os.environ.get("BENCH_SUMMARY"):
    open(os.environ["BENCH_SUMMARY"], "a").writelines(lines)
PY
