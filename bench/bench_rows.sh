#!/usr/bin/env bash
# The window's commands on many rows, in the real Sorvane.exe under Wine, on
# an archive of 2,000 small files (150-249 bytes of text in 20 folders:
# 2,020 entries, 2,021 rows with the totals). The window sends one command
# per row it acts on, as it must ("x -c --exact" or "d --exact" naming the
# row's entry), and one for Extract all ("x -c ... *.*"). Goals:
#   Extract (selected), every row selected  <= 1.2 x Extract all, both
#                                              in the same program run;
#   Extract all                             <= 1.2 x `unlha.exe x -n` of
#                                              the same archive;
#   Delete of every row                     <= 20 s.
# Measured in rounds, each round running every figure once, each ratio taken
# within a round, medians over the rounds quoted; on one core (every Wine
# process, the wineserver too, under `taskset -c`) and on all cores:
#   - the window: the archive on the command line, every row selected (Edit >
#     Select all), the menu commands posted as the menu sends them (a
#     WM_COMMAND), the save dialog answered with a new empty folder; timed
#     from the dialog's OK until the window answers again, and the files
#     counted; Delete timed from the command until one row (the totals) is
#     left, on a fresh copy of the archive each time;
#   - the yardsticks: `unlha.exe x -n -c`, and Wine's own xcopy of the same
#     2,000 files (the floor Wine sets for writing small files), each started
#     by CreateProcess inside Wine; Wine's start of a process apart;
#   - where a row's time goes: the library alone, UnLha called per row as the
#     window calls it (per row median and total), Extract all through it, and
#     the least a durable rewrite of the archive costs (a file of its average
#     size during the deletion written, flushed, closed and renamed over).
#   bench/bench_rows.sh
# $BENCH_WIN_BUILD the Windows build (default build/win, built if needed),
# $BENCH_NATIVE_BUILD the native one (build/native, for making the archive),
# $BENCH_EXE the program (default the Windows build's, with its UnLHA.dll),
# $BENCH_WORK the archive, its files and the probe (build/bench), $BENCH_OUT
# where the files are written (default $BENCH_WORK/rows-out),
# $BENCH_WINEPREFIX a private copy of the project's Wine prefix (default
# /tmp/sorvane-bench-rows-wine; see wine.sh). $BENCH_ROUNDS rounds (5) of the
# extraction figures, $BENCH_DELETE_ROUNDS (3) of Delete; $BENCH_CORES one,
# all or both (common.sh). With $BENCH_SUMMARY set the figures are appended
# there for bench_all.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/common.sh"
work=${BENCH_WORK:-$root/build/bench}
rounds=${BENCH_ROUNDS:-5}
delete_rounds=${BENCH_DELETE_ROUNDS:-3}
win=${BENCH_WIN_BUILD:-$root/build/win}
native=${BENCH_NATIVE_BUILD:-$root/build/native}
rows=2021  # 2,020 entries and the totals
files=2000

need_tools wine wineserver python3 taskset x86_64-w64-mingw32-g++-posix

# ---- builds -----------------------------------------------------------------
if [ ! -f "$win/Sorvane.exe" ] || [ ! -f "$win/UnLHA.dll" ] || [ ! -f "$win/unlha.exe" ]; then
  echo "building the Windows side in $win"
  cmake -S "$root" -B "$win" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    --toolchain "$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
  cmake --build "$win" --target Sorvane UnLHA unlha >/dev/null
fi
[ -x "$native/unlha" ] || unlha_path "$native/unlha" >/dev/null
exe=${BENCH_EXE:-$win/Sorvane.exe}
dll=$(dirname "$exe")/UnLHA.dll
cli=$(dirname "$exe")/unlha.exe
[ -f "$cli" ] || cli=$win/unlha.exe
[ -f "$dll" ] || { echo "bench_rows: no UnLHA.dll beside $exe" >&2; exit 1; }

mkdir -p "$work"
work=$(cd "$work" && pwd)
out=${BENCH_OUT:-$work/rows-out}
mkdir -p "$out"
out=$(cd "$out" && pwd)
probe_exe=$work/rows_probe.exe
if [ ! -f "$probe_exe" ] || [ "$root/bench/rows_probe.cpp" -nt "$probe_exe" ] ||
   [ "$root/tests/e2e/window_search.h" -nt "$probe_exe" ]; then
  x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -DUNICODE -D_UNICODE -static \
    -o "$probe_exe" "$root/bench/rows_probe.cpp" -luser32 -lshell32
fi

# ---- the archive and its files (made once) -------------------------------------
src=$work/rows2k-src
arc=$work/rows2k.lzh
if [ ! -s "$arc" ] || [ ! -d "$src" ]; then
  rm -rf "$src" "$arc" && mkdir -p "$src"
  python3 - "$src" <<'PY'
import os, random, sys
src = sys.argv[1]
rng = random.Random(7)
words = ("the of and to in is that for it as was with be by on not this are or "
         "from at which but have an they you were there one all we their").split()
for d in range(20):
    os.makedirs(os.path.join(src, f"dir{d:02d}"))
    for i in range(100):
        k = d * 100 + i
        n = 150 + k * 37 % 100
        text = ""
        while len(text) < n:
            text += rng.choice(words) + " "
        with open(os.path.join(src, f"dir{d:02d}", f"file{k:04d}.txt"), "w") as f:
            f.write(text[:n - 1] + "\n")
PY
  (cd "$src" && "$native/unlha" a -m2 "$arc" dir* >/dev/null) || { rm -f "$arc"; exit 1; }
fi
entries=$("$native/unlha" l "$arc" | tail -1 | awk '{print $1}')
[ "$entries" = $((rows - 1)) ] || { echo "bench_rows: $arc has $entries entries; delete it" >&2; exit 1; }

# ---- Wine ------------------------------------------------------------------------
. "$root/bench/wine.sh"
bench_wine_setup sorvane-bench-rows-wine

cpus=
w() { taskset -c "$cpus" wine "$@"; }
# Output through a file: a process that starts the wineserver would keep a
# pipe open for as long as the server runs.
probe() {
  local o rc=0
  o=$(mktemp)
  w "$probe_exe" "$@" >"$o" 2>/dev/null || rc=$?
  cat "$o"
  rm -f "$o"
  return $rc
}
fail() { echo "bench_rows: $*" >&2; exit 1; }
count_files() { find "$1" -type f | wc -l; }
fresh() { rm -rf "$1" && mkdir -p "$1"; }

arc_w=$(winpath "$arc")
exe_w=$(winpath "$exe")
results=$work/rows-results.txt
: >"$results"
note() { echo "$mode $round $*" >>"$results"; }

# The menu commands' ids (platform/win32/window.h: 1000 + the item's place).
FREE=1002 ALLF=1003 DEL=1004 ALLSEL=1010

# The program on ARCHIVE, its window up with every row listed; prints it.
start_program() {
  local main
  if main=$(probe wait SorvaneForm - 0); then probe close "$main" >/dev/null || true; sleep 1; fi
  w "$exe" "$(winpath "$1")" >/dev/null 2>&1 &
  main=$(probe wait SorvaneForm - 60000) || fail "no window"
  for _ in $(seq 100); do
    [ "$(probe rows "$main" | awk '{print $1}')" = $rows ] && break
    sleep 0.2
  done
  echo "$main"
}
select_all() {
  probe menu "$1" $ALLSEL >/dev/null
  for _ in $(seq 100); do
    [ "$(probe rows "$1")" = "$rows $rows" ] && return 0
    sleep 0.1
  done
  fail "the rows were not all selected"
}
stop_program() {
  probe close "$1" >/dev/null || true
  for _ in $(seq 100); do
    probe wait SorvaneForm - 0 >/dev/null || return 0
    sleep 0.1
  done
}

extract_round() {  # one of each extraction figure
  local main=$1 gone done_ms t rowtimes
  fresh "$out/all"
  read -r gone done_ms < <(probe extract "$main" $ALLF "$(winpath "$out/all")\\x") || fail "Extract all"
  [ "$(count_files "$out/all")" = $files ] || fail "Extract all wrote $(count_files "$out/all") files"
  note window_all "$done_ms"
  select_all "$main"
  fresh "$out/sel"
  read -r gone done_ms < <(probe extract "$main" $FREE "$(winpath "$out/sel")\\x") || fail "Extract"
  [ "$(count_files "$out/sel")" = $files ] || fail "Extract wrote $(count_files "$out/sel") files"
  note window_selected "$done_ms"

  fresh "$out/cli"
  t=$(probe run "$(winpath "$cli")" x -n -c "$arc_w" "$(winpath "$out/cli")\\") || fail "unlha.exe x"
  [ "$(count_files "$out/cli")" = $files ] || fail "unlha.exe wrote $(count_files "$out/cli") files"
  note cli "$t"
  rm -rf "$out/xcopy"
  t=$(probe run xcopy /E /I /Q /Y "$(winpath "$src")" "$(winpath "$out/xcopy")") || fail "xcopy"
  [ "$(count_files "$out/xcopy")" = $files ] || fail "xcopy wrote $(count_files "$out/xcopy") files"
  note xcopy "$t"
  note process_start "$(probe run "$(winpath "$probe_exe")" nop)"

  fresh "$out/dll"
  rowtimes=$(probe dll "$(winpath "$dll")" "$arc_w" "$(winpath "$out/dll")" x) || fail "the library's rows"
  note dll_rows_total "$(awk '{s += $1} END {print s}' <<<"$rowtimes")"
  note dll_row "$(sort -g <<<"$rowtimes" | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}')"
  fresh "$out/dll"
  t=$(probe dll "$(winpath "$dll")" "$arc_w" "$(winpath "$out/dll")" all) || fail "the library's Extract all"
  note dll_all "$t"
}

delete_round() {
  local copy=$work/rows2k-delete.lzh main t rowtimes
  cp "$arc" "$copy"
  main=$(start_program "$copy")
  select_all "$main"
  t=$(probe delete "$main" $DEL 1) || fail "Delete"
  [ "$(stat -c %s "$copy")" = 1 ] || fail "Delete left $(stat -c %s "$copy") bytes"
  note window_delete "$t"
  stop_program "$main"
  cp "$arc" "$copy"
  rowtimes=$(probe dll "$(winpath "$dll")" "$(winpath "$copy")" "$(winpath "$out/dll")" d) ||
    fail "the library's deletions"
  note dll_delete_total "$(awk '{s += $1} END {print s}' <<<"$rowtimes")"
  note dll_delete_row "$(sort -g <<<"$rowtimes" | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}')"
  # The average rewrite: half the archive.
  probe durable "$(winpath "$work/rows-durable.bin")" $(($(stat -c %s "$arc") / 2)) 50 |
    sort -g -k1 | awk '{w[NR] = $1; f[NR] = $2; c[NR] = $3; r[NR] = $4}
      END {m = int((NR + 1) / 2); print w[m], f[m], c[m], r[m]}' | {
    read -r wr fl cl rn
    note durable_write "$wr"; note durable_flush "$fl"; note durable_close "$cl"; note durable_rename "$rn"
  }
  rm -f "$copy" "$work/rows-durable.bin"
}

echo "archive: $arc ($entries entries, $(stat -c %s "$arc") bytes); program: $exe"
echo "files written to $out; Wine prefix $WINEPREFIX; display $DISPLAY"
# (fd 3: Wine must not read the list of modes from standard input)
while read -r mode cpus <&3; do
  echo "--- $mode core(s): $cpus"
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  taskset -c "$cpus" wineserver -p
  w "$probe_exe" nop >/dev/null 2>&1 || true
  main=$(start_program "$arc")
  for round in $(seq "$rounds"); do
    extract_round "$main"
    echo "  round $round of $rounds: extraction"
  done
  stop_program "$main"
  for round in $(seq "$delete_rounds"); do
    delete_round
    echo "  round $round of $delete_rounds: Delete"
  done
done 3< <(bench_modes)
rm -rf "$out/all" "$out/sel" "$out/cli" "$out/xcopy" "$out/dll"

python3 - "$results" "$files" "$rows" <<'PY'
import os, statistics, sys
from collections import defaultdict
files, rows = int(sys.argv[2]), int(sys.argv[3])
data = defaultdict(lambda: defaultdict(dict))  # mode -> key -> round -> value
for ln in open(sys.argv[1]):
    mode, rnd, key, value = ln.split()
    data[mode][key][rnd] = float(value)

def med(mode, key):
    v = list(data[mode][key].values())
    return statistics.median(v) if v else None

def ratio(mode, a, b):
    pairs = [(x, data[mode][b][r]) for r, x in data[mode][a].items() if r in data[mode][b]]
    return statistics.median(x / y for x, y in pairs) if pairs else None

figures = [
    ("Extract (selected), every row, OK to done", "window_selected", "ms", 1),
    ("Extract all, OK to done", "window_all", "ms", 1),
    ("unlha.exe x -n -c, CreateProcess to exit", "cli", "ms", 1),
    ("xcopy of the 2,000 files (the floor)", "xcopy", "ms", 1),
    ("Wine's start of a process (nop)", "process_start", "ms", 1),
    ("library: one call per row, all rows", "dll_rows_total", "ms", 1),
    ("library: one call per row, median row", "dll_row", "ms", 1),
    ("library: Extract all", "dll_all", "ms", 1),
    ("Delete, every row, command to one row left", "window_delete", "s", 1000),
    ("library: d per row, all rows", "dll_delete_total", "s", 1000),
    ("library: d per row, median row", "dll_delete_row", "ms", 1),
    ("durable rewrite floor: write", "durable_write", "ms", 1),
    ("  flush", "durable_flush", "ms", 1),
    ("  close", "durable_close", "ms", 1),
    ("  rename (write-through)", "durable_rename", "ms", 1),
]
modes = [m for m in ("one", "all") if m in data]
print(f"\n{'figure (medians)':<48}" + "".join(f"{m + ' core(s)':>16}" for m in modes))
for label, key, unit, div in figures:
    cells = []
    for m in modes:
        v = med(m, key)
        cells.append("-" if v is None else f"{v / div:.{3 if unit == 's' else 2}f} {unit}")
    print(f"{label:<48}" + "".join(f"{c:>16}" for c in cells))
print()
per_file = [
    ("ms a file: Extract (selected)", "window_selected", files),
    ("ms a file: Extract all", "window_all", files),
    ("ms a file: unlha.exe x -n", "cli", files),
    ("ms a file: xcopy", "xcopy", files),
    ("ms a row: Delete", "window_delete", rows - 1),
]
for label, key, n in per_file:
    print(f"{label:<48}" + "".join(f"{(med(m, key) or 0) / n:>16.3f}" for m in modes))
print()
goals = [
    ("Extract (selected) / Extract all, same run", ratio, ("window_selected", "window_all"), 1.2),
    ("Extract all / unlha.exe x -n", ratio, ("window_all", "cli"), 1.2),
    ("Extract all / xcopy (the floor)", ratio, ("window_all", "xcopy"), None),
    ("Delete of every row / 20 s", None, ("window_delete",), 1.0),
]
summary = os.environ.get("BENCH_SUMMARY")
out = open(summary, "a") if summary else None
print(f"{'ratio (median over rounds)':<48}" + "".join(f"{m + ' core(s)':>16}" for m in modes) + "    goal")
for label, fn, keys, goal in goals:
    cells = []
    for m in modes:
        r = fn(m, *keys) if fn else (med(m, keys[0]) or 0) / 20000
        cells.append(f"{r:.3f}")
        if out and goal:
            a = med(m, keys[0])
            b = med(m, keys[1]) if len(keys) > 1 else 20000
            yard = keys[1] if len(keys) > 1 else "goal"
            out.write(f"Window under Wine: {label}\t{m}\t{a:.0f} ms\t{yard}\t{b:.0f} ms\t{r:.3f}\t{goal}\n")
    print(f"{label:<48}" + "".join(f"{c:>16}" for c in cells) + (f"  <= {goal}" if goal else ""))
PY
