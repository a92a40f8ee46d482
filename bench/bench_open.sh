#!/usr/bin/env bash
# Opening an archive of 10,000 entries in the real Sorvane.exe under Wine,
# until List1 holds its 10,001 rows (entries + totals). Goal: at most
# 0.15 s from the open dialog's OK to all rows shown. Measured, each
# $BENCH_RUNS times:
#   (a) the archive on the command line: from `wine Sorvane.exe ARC` in the
#       shell to a visible window with all rows; the same from CreateProcess
#       inside Wine (no Unix-side start); and Wine's own start-up apart
#       (`wine open_probe.exe nop`, with the wineserver up and cold);
#   (b) File > Open: the path typed into the real dialog, from BM_CLICK on
#       OK to LB_GETCOUNT = 10,001 (polled every 1 ms inside Wine);
# and, to see where the time goes, the library alone (UnLha "l ... -x1"
# into the program's 20,000-byte area, which cuts the text, then into an
# area that holds it, served from the cut listing: the program does both;
# and a whole listing into the big area), native `unlha l -x1`, and
# List1's fill alone (10,001 LB_ADDSTRINGs into a list box of the probe's
# own: visible with redraw on or off, or hidden, each with and without the
# comctl32 subclass; the program puts a classic subclass on List1).
#   bench/bench_open.sh
# $BENCH_WIN_BUILD the Windows build (default build/win, built if needed),
# $BENCH_NATIVE_BUILD the native one (build/native), $BENCH_EXE the program
# to measure (default the Windows build's), $BENCH_WORK the archive and the
# probe (build/bench), $BENCH_WINEPREFIX a private copy of the project's Wine
# prefix (/tmp/sorvane-bench-wine): its wineserver is ours to end, so other
# runs on the project's prefix are left alone. $BENCH_RUNS: 10; after three
# runs a measurement stops once it has taken $BENCH_BUDGET s (240).
# BENCH_PROGRAM_ONLY=1 measures the program alone (a) and (b). With
# $BENCH_SUMMARY set, the Open figure is appended there for bench_all.sh
# (its cores named by $BENCH_SUMMARY_MODE, default "all").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${BENCH_WORK:-$root/build/bench}
runs=${BENCH_RUNS:-10}
budget=${BENCH_BUDGET:-240}
win=${BENCH_WIN_BUILD:-$root/build/win}
native=${BENCH_NATIVE_BUILD:-$root/build/native}
rows=10001
goal_ms=150

for tool in wine wineserver xdotool hyperfine python3 x86_64-w64-mingw32-g++-posix; do
  command -v "$tool" >/dev/null || { echo "bench_open: missing $tool" >&2; exit 1; }
done

# ---- builds -----------------------------------------------------------------
if [ ! -f "$win/Sorvane.exe" ] || [ ! -f "$win/UnLHA.dll" ]; then
  echo "building the Windows side in $win"
  cmake -S "$root" -B "$win" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    --toolchain "$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
  cmake --build "$win" --target Sorvane UnLHA >/dev/null
fi
if [ ! -x "$native/unlha" ]; then
  echo "building $native/unlha"
  cmake -S "$root" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$native" --target unlha >/dev/null
fi
exe=${BENCH_EXE:-$win/Sorvane.exe}
dll=$(dirname "$exe")/UnLHA.dll
[ -f "$dll" ] || { echo "bench_open: no UnLHA.dll beside $exe" >&2; exit 1; }

mkdir -p "$work"
work=$(cd "$work" && pwd)
probe_exe=$work/open_probe.exe
if [ ! -f "$probe_exe" ] || [ "$root/bench/open_probe.cpp" -nt "$probe_exe" ] ||
   [ "$root/tests/e2e/window_search.h" -nt "$probe_exe" ]; then
  x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -DUNICODE -D_UNICODE -static \
    -o "$probe_exe" "$root/bench/open_probe.cpp" -luser32 -lgdi32 -lshell32 -lcomctl32
fi

# ---- the archive (made once) --------------------------------------------------
# 40 folders, each with a sub-folder and a Japanese one holding a deeper
# Japanese one (160 folder entries), and 9,840 files of 0..199 bytes: long
# ASCII names, long and short Japanese ones (the "~n" shortening at work)
# and short ones. 10,000 entries in all.
arc=$work/open10k.lzh
if [ ! -s "$arc" ]; then
  src=$work/open10k-src
  rm -rf "$src" && mkdir -p "$src"
  python3 - "$src" <<'PY'
import os, sys
src = sys.argv[1]
k = 0
for t in range(40):
    top = f"dir{t:02d}"
    folders = [top, f"{top}/sub", f"{top}/日本語の資料", f"{top}/日本語の資料/深い階層のフォルダ"]
    for i, d in enumerate(folders):
        os.makedirs(os.path.join(src, d), exist_ok=True)
        for _ in range(62 if i < 2 else 61):
            names = (f"a_rather_long_file_name_for_the_listing_{k:05d}.txt",
                     f"報告書の下書きファイル_{k:05d}.txt", f"メモ{k % 10000:04d}.txt", f"f{k:05d}.dat")
            with open(os.path.join(src, d, names[k % 4]), "wb") as out:
                out.write(b"x" * (k * 37 % 200))
            k += 1
PY
  (cd "$src" && "$native/unlha" a -m2 "$arc" dir* >/dev/null) || { rm -f "$arc"; exit 1; }
  rm -rf "$src"
fi
entries=$("$native/unlha" l "$arc" | tail -1 | awk '{print $1}')
[ "$entries" = $((rows - 1)) ] || { echo "bench_open: $arc has $entries entries; delete it" >&2; exit 1; }

# ---- Wine: a private prefix, our own wineserver, a display --------------------
. "$root/bench/wine.sh"
bench_wine_setup sorvane-bench-wine
# Output through a file: a process that starts the wineserver would keep a
# pipe open for as long as the server runs.
probe() {
  local out rc=0
  out=$(mktemp)
  wine "$probe_exe" "$@" >"$out" 2>/dev/null || rc=$?
  cat "$out"
  rm -f "$out"
  return $rc
}
arc_w=$(winpath "$arc")
exe_w=$(winpath "$exe")
results=$work/open-results.txt
: >"$results"
note() { echo "$*" >>"$results"; }

echo "archive: $arc ($entries entries, $(stat -c %s "$arc") bytes); program: $exe"
echo "$runs runs each; display $DISPLAY; Wine prefix $WINEPREFIX"

# Wine's start-up: cold (no wineserver) first, then with one kept up.
json=$work/open-wine.json
hyperfine -N --runs 5 --prepare 'sh -c "wineserver -k; wineserver -w; true"' \
  --export-json "$json.cold" -n cold "wine $probe_exe nop" >/dev/null
wineserver -k 2>/dev/null || true
wineserver -w
wineserver -p  # persistent: every later process finds it up
wine "$probe_exe" nop >/dev/null 2>&1
hyperfine -N --warmup 2 --runs "$runs" --export-json "$json" -n warm "wine $probe_exe nop" >/dev/null
hyperfine_times() {  # hyperfine's runs as result lines: times KEY JSON
  python3 -c 'import json, sys
for t in json.load(open(sys.argv[2]))["results"][0]["times"]: print(sys.argv[1], t * 1000)' "$@" >>"$results"
}
hyperfine_times wine_cold "$json.cold"
hyperfine_times wine_warm "$json"

ensure_no_window() {
  if h=$(probe wait SorvaneForm - 0); then probe close "$h" >/dev/null || true; sleep 1; fi
}
# Runs one measurement up to $runs times; after $least (3), only while it
# has taken less than $budget seconds, so a slow program still finishes.
repeat() {
  local begin=$SECONDS i
  for i in $(seq "$runs"); do
    if ((i > ${least:-3} && SECONDS - begin > budget)); then break; fi
    "$@"
  done
}

# (a) the archive on the command line, started from the shell.
from_shell() {
  ensure_no_window
  local watch watcher app at hwnd t0
  watch=$(mktemp)
  wine "$probe_exe" watch $rows 600000 >"$watch" 2>/dev/null &
  watcher=$!
  sleep 0.5  # the watcher is polling before the program starts
  t0=$(date +%s%N)
  wine "$exe" "$arc_w" >/dev/null 2>&1 &
  app=$!
  wait $watcher || { echo "bench_open: no rows (command line)" >&2; kill $app; exit 1; }
  read -r at hwnd <"$watch"
  rm -f "$watch"
  note shell_to_rows "$(((at - t0) / 1000))e-3"
  probe close "$hwnd" >/dev/null
  wait $app || true
}

# (a) the same from CreateProcess inside Wine.
from_wine() {
  ensure_no_window
  local window_ms rows_ms
  read -r window_ms rows_ms < <(probe launch $rows "$exe_w" "$arc_w")
  note launch_to_window "$window_ms"
  note launch_to_rows "$rows_ms"
}

# (b) File > Open through the real dialog (opened with real keys, as a
# user does), in a program started empty.
through_dialog() {
  ensure_no_window
  local app main xid dialog closed_ms rows_ms
  wine "$exe" >/dev/null 2>&1 &
  app=$!
  # A cold start on one core in a fresh prefix copy can take long.
  main=$(probe wait SorvaneForm - 60000) || { echo "bench_open: no window" >&2; exit 1; }
  xid=$(probe xid "$main")
  xdotool key --window "$xid" alt+f 2>/dev/null
  probe wait '#32768' - 5000 >/dev/null || { echo "bench_open: File menu did not open" >&2; exit 1; }
  sleep 0.3
  xdotool key --window "$xid" o 2>/dev/null
  dialog=$(probe wait '#32770' - 15000) || { echo "bench_open: no open dialog" >&2; exit 1; }
  read -r closed_ms rows_ms < <(probe open "$dialog" "$main" "$arc_w" $rows)
  note open_dialog_closed "$closed_ms"
  note open_to_rows "$rows_ms"
  probe close "$main" >/dev/null
  wait $app || true
}

fill() { note "fill_$1" "$(probe fill $rows "$1")"; }

repeat from_shell
repeat from_wine
repeat through_dialog

# Where the time goes: the library alone, native unlha, List1's fill alone
# (left out with BENCH_PROGRAM_ONLY=1, when comparing builds of the program).
if [ -z "${BENCH_PROGRAM_ONLY:-}" ]; then
probe dll "$(winpath "$dll")" "$arc_w" $((runs + 1)) | python3 -c '
import sys
lines = sys.stdin.read().split("\n")
print("dll_load", lines[0].split()[1])
for ln in lines[2:]:  # the first run warms the caches
    if ln.strip():
        cut, retry, full = ln.split()
        print("dll_cut_20000", cut); print("dll_retry", retry); print("dll_full", full)
        print("dll_as_program", float(cut) + float(retry))
' >>"$results"
hyperfine -N --warmup 3 --runs $((runs * 3)) --export-json "$json.native" \
  -n native "$native/unlha l -x1 $arc" >/dev/null
hyperfine_times native_unlha_l_x1 "$json.native"
for mode in visible visible-subclass visible-noredraw visible-noredraw-subclass hidden hidden-subclass; do
  runs=3 least=1 budget=60 repeat fill $mode
done
fi

python3 - "$results" "$goal_ms" <<'PY'
import os, statistics, sys
from collections import OrderedDict
goal = float(sys.argv[2])
data = OrderedDict()
for ln in open(sys.argv[1]):
    k, v = ln.split()
    data.setdefault(k, []).append(float(v))
rows = [
    ("(a) shell `wine Sorvane.exe ARC` -> rows", "shell_to_rows", False),
    ("    CreateProcess in Wine -> window made", "launch_to_window", False),
    ("    CreateProcess in Wine -> rows", "launch_to_rows", False),
    ("    Wine start-up, wineserver up", "wine_warm", False),
    ("    Wine start-up, cold", "wine_cold", False),
    ("(b) Open: BM_CLICK -> dialog gone", "open_dialog_closed", False),
    ("(b) Open: BM_CLICK -> 10,001 rows", "open_to_rows", True),
    ("library: LoadLibrary", "dll_load", False),
    ("library: l -x1 into 20,000 bytes (cut)", "dll_cut_20000", False),
    ("library: the retry with room (kept text)", "dll_retry", False),
    ("library: both, as the program does", "dll_as_program", False),
    ("library: l -x1 into a big area, fresh", "dll_full", False),
    ("native unlha l -x1 (whole process)", "native_unlha_l_x1", False),
    ("List1 fill alone: visible, redraw on", "fill_visible", False),
    ("  ... with SetWindowSubclass", "fill_visible-subclass", False),
    ("  visible, WM_SETREDRAW off", "fill_visible-noredraw", False),
    ("  ... with SetWindowSubclass", "fill_visible-noredraw-subclass", False),
    ("  hidden window (the command-line case)", "fill_hidden", False),
    ("  ... with SetWindowSubclass", "fill_hidden-subclass", False),
]
print(f"\n{'what':<44}{'median ms':>10}{'min':>9}{'max':>9}{'n':>4}  x goal")
for label, key, against_goal in rows:
    v = data.get(key)
    if not v:
        continue
    m = statistics.median(v)
    ratio = f"  {m / goal:.2f}" if against_goal else ""
    print(f"{label:<44}{m:>10.1f}{min(v):>9.1f}{max(v):>9.1f}{len(v):>4}{ratio}")
print(f"goal: {goal:.0f} ms from the dialog's OK to all rows; 'x goal' = median / goal (<= 1 meets it)")
summary = os.environ.get("BENCH_SUMMARY")
if summary and data.get("open_to_rows"):
    m = statistics.median(data["open_to_rows"])
    with open(summary, "a") as f:
        f.write(f"Open of 10,000 entries under Wine, OK to rows / 150 ms"
                f"\t{os.environ.get('BENCH_SUMMARY_MODE', 'all')}\t{m:.1f} ms\tgoal\t{goal:.0f} ms"
                f"\t{m / goal:.3f}\t1.0\n")
PY
