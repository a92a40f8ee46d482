#!/usr/bin/env bash
# The README's run command: sets the machine up, builds the Windows side and
# opens the demo archive in Sorvane.exe under Wine, on your display. With no
# display it runs on Xvfb instead, saves a screenshot and prints its path.
#   scripts/run.sh [SCREENSHOT.png]     (default build/win/run/screenshot.png)
# SORVANE_JOBS caps the parallel build jobs (default: every core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/setup.sh"
. "$root/scripts/env.sh"

build=build/win
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  --toolchain "$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build" -j "${SORVANE_JOBS:-$(nproc)}" --target Sorvane UnLHA sorvane_demo
exe="$root/$build/Sorvane.exe"
[ -f "$(dirname "$exe")/UnLHA.dll" ] || cp "$root/$build/UnLHA.dll" "$(dirname "$exe")/"

# A copy of the demo, so that what you delete or add in it stays out of the build.
run="$root/$build/run"
mkdir -p "$run"
cp "$root/$build/demo/demo.lzh" "$run/demo.lzh"
archive="Z:$(tr / '\\' <<<"$run/demo.lzh")"
export LC_ALL=C.UTF-8  # Wine reads its arguments as UTF-8

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  echo "run: opening $run/demo.lzh"
  exec wine "$exe" "$archive"
fi

shot=$(realpath -m "${1:-$run/screenshot.png}")
. "$root/scripts/xvfb.sh"
trap '[ -n "${SORVANE_XVFB_PID:-}" ] && kill "$SORVANE_XVFB_PID" 2>/dev/null' EXIT
# No window manager on Xvfb: a Wine desktop draws the frames and captions.
width=640 height=480
wine explorer /desktop=Sorvane,${width}x${height} "$exe" "$archive" >/dev/null 2>&1 &
desktop=$!
xid=""
for _ in $(seq 150); do
  xid=$(xdotool search --name '^Sorvane Ver' 2>/dev/null | head -1 || true)
  [ -n "$xid" ] && break
  sleep 0.2
done
if [ -z "$xid" ]; then
  echo "run: the window did not appear" >&2
  kill "$desktop" 2>/dev/null || true
  exit 1
fi
sleep 2  # let it paint
mkdir -p "$(dirname "$shot")"
import -window root -crop "${width}x${height}+0+0" +repage "$shot"
# End the program by its own pid (Wine puts it on the window); the desktop
# closes with its last program.
pid=$(xdotool getwindowpid "$xid" 2>/dev/null || true)
[ -n "$pid" ] && kill "$pid" 2>/dev/null || true
for _ in $(seq 50); do kill -0 "$desktop" 2>/dev/null || break; sleep 0.2; done
kill "$desktop" 2>/dev/null || true
echo "run: screenshot saved to $shot"
