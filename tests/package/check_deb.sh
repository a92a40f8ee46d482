#!/usr/bin/env bash
# The .deb of unlha as a Debian user gets it: made by scripts/package.sh from
# this build, its control fields and file list, the manual page read by man
# with warnings on, and the unlha it holds (unpacked with dpkg -x, never
# installed) listing, testing and extracting a corpus archive the way lhasa
# does; lintian finds no error or warning, and the unlha in it is built with
# the hardening a distribution's own programs get (HARDENED=1: a Release
# build). Usage: check_deb.sh BUILD-DIR CORPUS-DIR HARDENED
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$1 corpus=$2 hardened=${3:-1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

"$root/scripts/package.sh" --from "$build" "$work/out" || { echo "FAIL: scripts/package.sh"; exit 1; }
version=$(sed -n 's/^#define SORVANE_VERSION "\(.*\)"$/\1/p' "$build/generated/sorvane_version.h")
deb="$work/out/unlha_${version}_amd64.deb"
[ -f "$deb" ] || { echo "FAIL: no $(basename "$deb") in: $(ls "$work/out")"; exit 1; }

[ "$(dpkg-deb -f "$deb" Package)" = unlha ] || fail "Package: $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version: $(dpkg-deb -f "$deb" Version)"
# Computed from the binary: the C library only (the C++ runtime is linked in).
[[ "$(dpkg-deb -f "$deb" Depends)" =~ ^libc6\ \(\>=\ [0-9.]+\)$ ]] || fail "Depends: $(dpkg-deb -f "$deb" Depends)"

want="./usr/bin/unlha
./usr/share/doc/sorvane/README.md
./usr/share/doc/sorvane/copyright
./usr/share/doc/sorvane/screenshot.png
./usr/share/doc/sorvane/unlha.md
./usr/share/doc/sorvane/write.md
./usr/share/doc/unlha/changelog.gz
./usr/share/doc/unlha/copyright
./usr/share/man/man1/unlha.1.gz"
got=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
[ "$got" = "$want" ] || fail "the files differ:"$'\n'"$(diff <(echo "$want") <(echo "$got"))"
[ "$(dpkg-deb -c "$deb" | awk '$6 == "./usr/bin/unlha" {print $1}')" = "-rwxr-xr-x" ] || fail "unlha is not 0755"

dpkg -x "$deb" "$work/root"
unlha="$work/root/usr/bin/unlha"
[ "$("$unlha" --version)" = "unlha (Sorvane) $version" ] || fail "--version: $("$unlha" --version)"
grep -q "MIT License" "$work/root/usr/share/doc/sorvane/copyright" || fail "copyright is not the licence"
man_page="$work/root/usr/share/man/man1/unlha.1.gz"
warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$man_page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man --warnings:"$'\n'"$warnings"
MANWIDTH=80 man -E UTF-8 -l "$man_page" 2>/dev/null | grep -q "^EXIT STATUS" || fail "the manual page has no EXIT STATUS"

# Every path the manual page names is in the package, and every relative
# link of the installed README is to a file installed beside it.
for p in $(MANWIDTH=200 man -E UTF-8 -l "$man_page" 2>/dev/null | grep -oE '/usr/[^ ,;)]*[^ ,;).]'); do
  [ -e "$work/root$p" ] || fail "the manual page names $p, which the package does not hold"
done
doc=$work/root/usr/share/doc/sorvane
for link in $(grep -oE '\]\([^)#]+' "$doc/README.md" | sed 's/^](//' | grep -vE '^[a-z]+:'); do
  [ -e "$doc/$link" ] || fail "README.md links to $link, which is not installed"
done

# A plain install under another prefix: its manual page names the documents there.
prefix=$work/prefix
if cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  named=$(MANWIDTH=200 man -E UTF-8 -l "$prefix/share/man/man1/unlha.1.gz" 2>/dev/null | grep -oE '/[^ ]*/unlha\.md')
  [ "$named" = "$prefix/share/doc/sorvane/unlha.md" ] && [ -f "$named" ] ||
    fail "installed under $prefix, the manual page names ${named:-no unlha.md}"
else
  fail "cmake --install: $(cat "$work/install.log")"
fi

# Debian's own checks. lintian warns on stderr when run as root: only its
# tags (stdout) count.
if ! command -v lintian >/dev/null; then
  fail "lintian is not installed (scripts/setup.sh installs it)"
else
  tags=$(lintian --info --pedantic --display-experimental "$deb" 2>/dev/null)
  bad=$(grep -E '^[EW]: ' <<<"$tags")
  [ -z "$bad" ] || fail "lintian:"$'\n'"$bad"
  other=$(grep -E '^[A-Z]: ' <<<"$tags" | grep -vE '^[EW]: ')
  [ -z "$other" ] || echo "lintian, not errors or warnings:"$'\n'"$other"
fi
entry=$(zcat "$work/root/usr/share/doc/unlha/changelog.gz" | head -1)
[[ "$entry" = "unlha ($version) "* ]] || fail "changelog.gz is not of $version: $entry"
if [ "$hardened" = 1 ]; then
  # Full RELRO, PIE, the stack protector and fortified libc calls.
  dyn=$(readelf -dW "$unlha")
  grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*\bNOW\b' <<<"$dyn" || fail "unlha is not linked with -z now"
  grep -qE '\(FLAGS_1\).*\bPIE\b' <<<"$dyn" || fail "unlha is not a position-independent executable"
  readelf -lW "$unlha" | grep -q GNU_RELRO || fail "unlha has no RELRO segment"
  syms=$(nm -D "$unlha")
  grep -q ' __stack_chk_fail' <<<"$syms" || fail "unlha has no stack protector (__stack_chk_fail)"
  grep -qE ' __[a-z_]+_chk(@|$)' <<<"$syms" || fail "unlha calls no fortified function (__*_chk)"
else
  echo "not a hardened Release build: the hardening of unlha not checked"
fi

arc="$corpus/explzh_723/h2_subdir.lzh"
if [ ! -f "$arc" ]; then
  echo "corpus not found ($corpus): the packaged unlha is not run on a corpus archive"
else
  "$unlha" l -x1 "$arc" >"$work/l.txt" 2>&1 || fail "l: $(cat "$work/l.txt")"
  "$unlha" t "$arc" >"$work/t.txt" 2>&1 || fail "t: $(cat "$work/t.txt")"
  grep -q " 0 with errors" "$work/t.txt" || fail "t: $(tail -1 "$work/t.txt")"
  "$unlha" x "$arc" "$work/x/" >"$work/x.txt" 2>&1 || fail "x: $(cat "$work/x.txt")"
  files=$(find "$work/x" -type f | wc -l)
  [ "$files" -gt 0 ] || fail "x wrote no file"
  # Each extracted file is listed by l, and the bytes are lhasa's.
  while IFS= read -r f; do
    grep -qxF "${f#"$work/x/"}" "$work/l.txt" || fail "l does not list ${f#"$work/x/"}"
  done < <(find "$work/x" -type f)
  if command -v lhasa >/dev/null; then
    mkdir "$work/lhasa" && (cd "$work/lhasa" && lhasa -xq "$arc") >/dev/null 2>&1
    diff -r "$work/x" "$work/lhasa" >/dev/null || fail "x and lhasa extract different files"
  fi
fi
[ "$failed" = 0 ] && echo "ok: $(basename "$deb")"
exit "$failed"
