#!/usr/bin/env bash
# Runs a Windows program under Wine with the project's prefix: CMake's
# cross-compiling emulator, so ctest runs the Windows tests this way.
#
# Now and then Wine fails to start a program at all: it exits non-zero
# within a moment, before the program has written a byte (seen once in
# several hundred CI runs). A test program always writes something, so a
# run that fails quickly and silently is Wine's failure, not the
# program's, and is tried again (twice at most). The output goes through
# files for that; it is shown once the run ends.
# WINE_RUN_EXEC=1 runs Wine in this process instead, with no second try:
# for a program the caller ends by its pid (the end-to-end tests' window).
here=$(cd "$(dirname "$0")" && pwd)
. "$here/env.sh"
[ "${WINE_RUN_EXEC:-}" = 1 ] && exec wine "$@"
out=$(mktemp); err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
for attempt in 1 2 3; do
  start=${EPOCHREALTIME/./}  # microseconds, without starting a process
  wine "$@" >"$out" 2>"$err"
  rc=$?
  ms=$(((${EPOCHREALTIME/./} - start) / 1000))
  if [ "$rc" = 0 ] || [ -s "$out" ] || [ -s "$err" ] || [ "$ms" -ge 2000 ] || [ "$attempt" = 3 ]; then
    break
  fi
  echo "wine-run: wine exited $rc after $ms ms without output; starting it again" >&2
done
cat "$out"; cat "$err" >&2
exit "$rc"
