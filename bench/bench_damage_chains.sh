#!/usr/bin/env bash
# Archives damaged all along (bench/damage_chains.py), each beside a sound
# archive of the same size:
#   chain-1m, chain-10m  20,000 and 200,000 entries whose data ends early (each
#                        claims 1 byte, its CRC fails, its data runs over every
#                        later header to an end mark of its own), then '-'
#                        bytes to 1 MB and 10 MB: `l` and `t`;
#   spots                200,000 stored entries of 1 byte, each followed by a
#                        junk byte (7.4 MB): `l` and `x` (into /dev/shm).
# It prints the median wall time (of $BENCH_RUNS runs, default 5; x 3), the
# time per MB, ours damaged / ours sound (goal: at most 2), the peak resident
# memory (goal for x: at most the sound archive's), and lhasa's and 7zz's
# times on the same files, on one core and on all cores ($BENCH_CORES).
#   bench/bench_damage_chains.sh [path/to/unlha]
# The archives stay in $BENCH_WORK/chains (default build/bench).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${BENCH_WORK:-$root/build/bench}/chains
runs=${BENCH_RUNS:-5}
ours=${1:-$root/build/native/unlha}
out=${BENCH_OUT:-$([ -w /dev/shm ] && echo /dev/shm || echo "$work")}/sorvane-chains-$$

. "$root/bench/common.sh"
ours=$(unlha_path "$ours")
need_tools lhasa 7zz python3 /usr/bin/time taskset bc
mkdir -p "$work" "$out"
trap 'rm -rf "$out"' EXIT

make_archive() {  # name args...
  [ -s "$work/$1.lzh" ] || python3 "$root/bench/damage_chains.py" "${@:2}" "$work/$1.lzh"
}
make_archive chain-1m chain 20000 - 1000000
make_archive chain-10m chain 200000 - 10000000
make_archive spots spots 200000
make_archive sound-1m sound 1000000
make_archive sound-10m sound 10000000
make_archive sound-spots sound "$(stat -c %s "$work/spots.lzh")"

# Before each timed run and each peak, the output folder is emptied.
bench_before_run() { rm -rf "$out/x" && mkdir -p "$out/x"; }
command_of() {  # tool verb archive
  case $1-$2 in
    ours-l) echo "$ours l $3" ;;
    ours-t) echo "$ours t $3" ;;
    ours-x) echo "$ours x -c -m2 $3 $out/x/" ;;
    lhasa-l) echo "lhasa l $3" ;;
    lhasa-t) echo "lhasa t $3" ;;
    lhasa-x) echo "lhasa xqfw=$out/x $3" ;;
    7zz-l) echo "7zz l $3" ;;
    7zz-t) echo "7zz t $3" ;;
    7zz-x) echo "7zz x -y -o$out/x $3" ;;
  esac
}

printf '\n%-4s %-5s %-11s %6s %9s %7s %8s %9s %9s %9s\n' cores verb archive MB "ours s" "s/MB" \
  "/ sound" "peak MiB" "lhasa s" "7zz s"
while read -r mode cpus; do
  for row in "l chain-1m sound-1m" "t chain-1m sound-1m" "l chain-10m sound-10m" \
             "t chain-10m sound-10m" "l spots sound-spots" "x spots sound-spots"; do
    read -r verb damaged sound <<<"$row"
    n=$([ "$verb" = x ] && echo 3 || echo "$runs")
    for arc in "$sound" "$damaged"; do
      file=$work/$arc.lzh
      mb=$(echo "$(stat -c %s "$file") / 1000000" | bc -l)
      # shellcheck disable=SC2046
      s=$(bench_median_s "$cpus" "$n" $(command_of ours "$verb" "$file"))
      # shellcheck disable=SC2046
      peak=$(bench_peak_mib "$cpus" $(command_of ours "$verb" "$file"))
      # shellcheck disable=SC2046
      ls=$(bench_median_s "$cpus" "$n" $(command_of lhasa "$verb" "$file"))
      # shellcheck disable=SC2046
      zs=$(bench_median_s "$cpus" "$n" $(command_of 7zz "$verb" "$file"))
      if [ "$arc" = "$sound" ]; then
        base=$s ratio=""
      else
        ratio=$(printf '%.2f' "$(echo "$s / $base" | bc -l)")
      fi
      printf '%-4s %-5s %-11s %6.1f %9.3f %7.3f %8s %9s %9.3f %9.3f\n' "$mode" "$verb" "$arc" "$mb" \
        "$s" "$(echo "$s / $mb" | bc -l)" "$ratio" "$peak" "$ls" "$zs"
    done
  done
done < <(bench_modes)
echo "cores: one = $(bench_cpus_one), all = $(bench_cpus_all); median of $runs runs (x: 3);"
echo "/ sound: ours on the damaged archive / ours on the sound one of the same size (goal <= 2);"
echo "peak: resident memory of ours (goal for x: at most the sound archive's)"
