#!/usr/bin/env bash
# Writers of one archive at once through unlha.exe under Wine (the lock is
# LockFileEx there): a and d mixed, and a onto an archive not there yet, all
# started together, every one exiting 0 with its change in the final archive
# while t reads the archive whole each time; a holder killed with SIGKILL
# lets the next writer go at once (UNLHA_WAIT=0: no waiting at all). Ctrl-C
# (Wine turns SIGINT into the console's Ctrl-C) once the temporary archive
# exists: nothing left, the archive unchanged, exit status 130.
# Usage: windows_writers.sh UNLHA.EXE WINE-RUN
set -u
unlha=$1
wine_run=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
win() { "$wine_run" "$unlha" "$@"; }
cd "$work" || exit 1

head -c 4000000 /dev/urandom >noise.bin
for i in 0 1 2; do echo "old $i" >"g$i.txt"; done
win a -z arc.lzh noise.bin g0.txt g1.txt g2.txt >/dev/null || fail "the first a"
export UNLHA_WAIT=200
pids=()
for i in 0 1 2 3 4 5; do
  echo "new $i" >"f$i.txt"
  (win a arc.lzh "f$i.txt" >"a$i.log" 2>&1; echo $? >"a$i.rc") & pids+=($!)
done
for i in 0 1 2; do
  (win d arc.lzh "g$i.txt" >"d$i.log" 2>&1; echo $? >"d$i.rc") & pids+=($!)
  echo "fresh $i" >"h$i.txt"
  (win a fresh.lzh "h$i.txt" >"h$i.log" 2>&1; echo $? >"h$i.rc") & pids+=($!)
done
reads=0
while [ "$(ls ./*.rc 2>/dev/null | wc -l)" -lt ${#pids[@]} ]; do
  win t -n arc.lzh >t.log 2>&1 || { fail "t during the writes: $(cat t.log)"; break; }
  reads=$((reads + 1))
done
wait "${pids[@]}"
for rc in ./*.rc; do
  [ "$(cat "$rc")" = 0 ] || fail "${rc%.rc} exited $(cat "$rc"): $(cat "${rc%.rc}.log")"
done
listed=$(win l -x1 arc.lzh | tr -d '\r')
for i in 0 1 2 3 4 5; do grep -q "^f$i.txt\$" <<<"$listed" || fail "f$i.txt lost"; done
for i in 0 1 2; do grep -q "^g$i.txt\$" <<<"$listed" && fail "g$i.txt not deleted"; done
listed=$(win l -x1 fresh.lzh | tr -d '\r')
for i in 0 1 2; do grep -q "^h$i.txt\$" <<<"$listed" || fail "h$i.txt lost from the new archive"; done
ls | grep -q -e '\.tmp$' -e 'unlha-lock$' && fail "left behind: $(ls)"
echo "$reads reads during the writes"

# A holder killed while it writes.
# Random bytes: -o7 tries, gives up and stores, a second or two under Wine.
head -c 60000000 /dev/urandom >big.txt
(WINE_RUN_EXEC=1 "$wine_run" "$unlha" a -o7 arc.lzh big.txt >/dev/null 2>&1) &
# Its temporary archive exists: it holds the lock.
for _ in $(seq 1 1000); do ls arc.lzh.*.tmp >/dev/null 2>&1 && break; sleep 0.01; done
[ -e arc.lzh.unlha-lock ] || fail "no lock file seen"
holder=$(pgrep -f '^[^ ]*unlha[.]exe a -o7 arc[.]lzh big[.]txt' | head -1)
[ -n "$holder" ] || fail "no holder to kill"
kill -KILL $holder
wait
UNLHA_WAIT=0 win a arc.lzh h0.txt >next.log 2>&1 || fail "the writer after a killed one: $(cat next.log)"
[ -e arc.lzh.unlha-lock ] && fail "the lock file stayed"
rm -f arc.lzh.*.tmp  # what SIGKILL leaves on Windows, where there are no unnamed files

# Interrupted.
cp arc.lzh before.lzh
# Wine itself, not wine-run's second try of a run that ended without a word.
(WINE_RUN_EXEC=1 "$wine_run" "$unlha" a -o7 arc.lzh big.txt >/dev/null 2>&1; echo $? >int.rc) &
for _ in $(seq 1 1000); do ls arc.lzh.*.tmp >/dev/null 2>&1 && break; sleep 0.01; done
writer=$(pgrep -f '^[^ ]*unlha[.]exe a -o7 arc[.]lzh big[.]txt' | head -1)
[ -n "$writer" ] || fail "no writer to interrupt"
kill -INT $writer
wait
[ "$(cat int.rc)" = 130 ] || fail "interrupted a exited $(cat int.rc), not 130"
cmp -s arc.lzh before.lzh || fail "the interrupted a changed the archive"
ls | grep -q -e '[.]tmp$' -e 'unlha-lock$' && fail "left behind after Ctrl-C: $(ls)"

if [ "$failures" -gt 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "all passed"
