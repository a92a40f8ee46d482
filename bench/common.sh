# Sourced by the benchmark scripts; $root is the source tree.

# Our unlha (built into build/native first if it is missing), as an absolute path.
unlha_path() {
  local ours=$1
  if [ ! -x "$ours" ]; then
    echo "building $ours" >&2
    cmake -S "$root" -B "$root/build/native" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null || exit 1
    cmake --build "$root/build/native" --target unlha >/dev/null || exit 1
  fi
  echo "$(cd "$(dirname "$ours")" && pwd)/$(basename "$ours")"
}

# Stops the script when a tool it runs is not installed.
need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
  done
}

# One core is the first processor this shell may run on ($BENCH_ONE_CORE
# overrides it), all cores are every one it may run on; a measurement runs
# under `taskset -c` with either set, so `taskset -c 13,14 bench/...` keeps
# a whole run on those two. $BENCH_CORES picks "one", "all" or "both" (the
# default).
bench_cpus_all() {
  python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0)))))'
}
bench_cpus_one() {
  if [ -n "${BENCH_ONE_CORE:-}" ]; then
    echo "$BENCH_ONE_CORE"
  else
    python3 -c 'import os; print(min(os.sched_getaffinity(0)))'
  fi
}
# The modes asked for, each as "name cpu-list": one per line.
bench_modes() {
  case ${BENCH_CORES:-both} in
    one) echo "one $(bench_cpus_one)" ;;
    all) echo "all $(bench_cpus_all)" ;;
    *) echo "one $(bench_cpus_one)"; echo "all $(bench_cpus_all)" ;;
  esac
}

# Peak resident set in KiB of a command run on CPUS (its output thrown
# away, its exit status ignored): bench_peak_kib CPUS COMMAND...
bench_peak_kib() {
  local cpus=$1 f
  shift
  f=$(mktemp)
  taskset -c "$cpus" /usr/bin/time -f %M -o "$f" "$@" >/dev/null 2>&1 || true
  tail -1 "$f"
  rm -f "$f"
}

# The same in MiB, one decimal: bench_peak_mib CPUS COMMAND...
bench_peak_mib() {
  local cpus=$1
  shift
  declare -F bench_before_run >/dev/null && bench_before_run
  awk '{ printf "%.1f", $1 / 1024 }' <<<"$(bench_peak_kib "$cpus" "$@")"
}

# The median wall time in seconds of RUNS runs of a command on CPUS (its
# output thrown away, its exit status ignored); a script that defines
# bench_before_run has it called before each run (and before each
# bench_peak_mib): bench_median_s CPUS RUNS COMMAND...
bench_median_s() {
  local cpus=$1 n=$2
  shift 2
  for _ in $(seq "$n"); do
    declare -F bench_before_run >/dev/null && bench_before_run
    local t0 t1
    t0=$(date +%s.%N)
    taskset -c "$cpus" "$@" >/dev/null 2>&1 || true
    t1=$(date +%s.%N)
    echo "$t1 - $t0" | bc
  done | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'
}

# Rounds of one hyperfine call (see rounds.py): bench_rounds OUT ROUNDS CPUS ARGS...
bench_rounds() {
  local out=$1 rounds=$2 cpus=$3
  shift 3
  taskset -c "$cpus" python3 "$root/bench/rounds.py" "$out" "$rounds" -- "$@"
}
