#!/usr/bin/env bash
# The manual page: groff finds nothing to warn about, and it tells of every
# switch unlha's usage text offers. Usage: check_manual.sh UNLHA MANUAL-PAGE
set -uo pipefail
unlha=$1 page=$2
failed=0
warnings=$(groff -ww -man -Tutf8 -z "$page" 2>&1)
[ -z "$warnings" ] || { echo "FAIL: groff -ww:"; echo "$warnings"; failed=1; }
text=$(MANWIDTH=200 man -E UTF-8 -l "$page" 2>/dev/null)
for sw in $("$unlha" --help | grep -oE '(^| )--?[a-z][a-z0-9]*' | sort -u); do
  grep -qF -- "$sw" <<<"$text" || { echo "FAIL: the manual page does not name $sw"; failed=1; }
done
[ "$failed" = 0 ] && echo "ok: $page"
exit "$failed"
