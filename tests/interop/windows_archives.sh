#!/usr/bin/env bash
# The Windows build's archives through the Linux peers. unlha.exe, under
# Wine, adds a small tree at each header level (names in Shift-JIS under OS
# id 'M', as on Windows), moves a tree into an archive (m) and makes a
# self-extractor with the Windows stub (-jw2); lhasa, 7zz, bsdtar and jlha
# list and extract them, and the self-extractor itself runs quietly under
# Wine. unlha.exe p must give the entries' bytes exactly (binary stdout).
# A missing peer is skipped with a message.
# Usage: windows_archives.sh UNLHA.EXE WINE-RUN
set -u
unlha=$1
wine_run=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
winpath() { printf 'Z:%s' "$(printf '%s' "$1" | sed 's|/|\\|g')"; }
run_unlha() { "$wine_run" "$unlha" "$@" >"$work/unlha.log" 2>&1 || { cat "$work/unlha.log"; return 1; }; }

src=$work/src
mkdir -p "$src/sub/deeper" "$src/void"
: >"$src/empty.bin"
printf 'x' >"$src/one.bin"
for i in $(seq 1 3000); do echo "line $i of a text that compresses well"; done >"$src/text.txt"
head -c 70000 /dev/urandom >"$src/noise.bin"
echo nested >"$src/sub/deeper/n.txt"
jp='データ.txt'  # no 0x5C byte in Shift-JIS (7zz splits names there)
echo sjis >"$src/$jp"

# Extracts $2 with peer $1 into $3; "cp932" as $4 asks for Shift-JIS names.
peer_extract() {
  local peer=$1 arc=$2 out=$3 cp=${4:-}
  mkdir -p "$out"
  case $peer in
    lhasa) (cd "$out" && lhasa -xq "$arc") ;;
    7zz) 7zz x -y -o"$out" "$arc" >/dev/null ;;
    bsdtar) if [ -n "$cp" ]; then bsdtar --options hdrcharset=CP932 -xf "$arc" -C "$out"; else bsdtar -xf "$arc" -C "$out"; fi ;;
    jlha) (cd "$out" && if [ -n "$cp" ]; then jlha xqy "$arc"; else jlha xq "$arc"; fi) >/dev/null ;;
  esac
}
peer_list() {
  case $1 in
    lhasa) lhasa -l "$2" ;; 7zz) 7zz l "$2" ;; bsdtar) bsdtar --options hdrcharset=CP932 -tf "$2" ;;
    jlha) jlha ly "$2" ;;
  esac
}
# The ASCII part of the tree must come back byte for byte; the Japanese name
# as Shift-JIS bytes (lhasa, 7zz keep them) or decoded (bsdtar, jlha).
check_tree() {
  local peer=$1 out=$2
  diff -r -x "$jp" -x "$(printf '%s' "$jp" | iconv -f UTF-8 -t CP932)" "$src" "$out/src" >/dev/null ||
    fail "$peer: $3: the tree differs"
  local name=$jp
  case $peer in lhasa | 7zz) name=$(printf '%s' "$jp" | iconv -f UTF-8 -t CP932) ;; esac
  cmp -s "$src/$jp" "$out/src/$name" || fail "$peer: $3: $jp is not there"
}

peers=()
for p in lhasa 7zz bsdtar jlha; do
  if command -v "$p" >/dev/null; then peers+=("$p"); else echo "SKIP: $p is not installed"; fi
done

for level in 0 1 2; do
  arc=$work/h$level.lzh
  run_unlha a -h$level "$(winpath "$arc")" "$(winpath "$src")" || { fail "unlha.exe a -h$level"; continue; }
  for p in "${peers[@]}"; do
    peer_list "$p" "$arc" | grep -q noise.bin || fail "$p: h$level: not listed"
    peer_extract "$p" "$arc" "$work/x-$p-$level" cp932 || fail "$p: h$level: extraction failed"
    check_tree "$p" "$work/x-$p-$level" "h$level"
  done
done

# m: the files go once the archive holds them; Windows deletes differently.
cp -r "$src" "$work/mref" && rm "$work/mref/$jp"
cp -r "$work/mref" "$work/moved"
if run_unlha m -h1 "$(winpath "$work/m.lzh")" "$(winpath "$work/moved")"; then
  [ -e "$work/moved" ] && fail "unlha.exe m left $(find "$work/moved" | head -3)"
  for p in "${peers[@]}"; do
    peer_extract "$p" "$work/m.lzh" "$work/m-$p" || fail "$p: m: extraction failed"
    diff -r "$work/mref" "$work/m-$p/moved" >/dev/null || fail "$p: m: the tree differs"
  done
else
  fail "unlha.exe m"
fi

# p: the bytes exactly, LF and ^Z included, and no text on stdout.
printf 'unix\nlines\r\nand \032 more' >"$work/lf.txt"
if run_unlha a "$(winpath "$work/p.lzh")" "$(winpath "$work/lf.txt")" "$(winpath "$src/noise.bin")"; then
  for name in lf.txt noise.bin; do
    want=$work/lf.txt
    [ "$name" = noise.bin ] && want=$src/noise.bin
    "$wine_run" "$unlha" p "$(winpath "$work/p.lzh")" "$name" >"$work/p.out" 2>"$work/p.err" ||
      fail "unlha.exe p $name: $(cat "$work/p.err")"
    cmp -s "$work/p.out" "$want" || fail "unlha.exe p $name: the bytes differ"
  done
else
  fail "unlha.exe a (for p)"
fi

# The Windows self-extractor: an archive to every peer, and a program that
# extracts itself.
mkdir -p "$work/exe"
if run_unlha s "$(winpath "$work/h2.lzh")" "$(winpath "$work/exe")\\" -jw2; then
  exe=$work/exe/h2.exe
  for p in "${peers[@]}"; do
    peer_extract "$p" "$exe" "$work/s-$p" cp932 || fail "$p: self-extractor: extraction failed"
    check_tree "$p" "$work/s-$p" "self-extractor"
  done
  "$wine_run" "$exe" -q -d "$(winpath "$work/self")" >/dev/null 2>&1 || fail "the self-extractor failed"
  diff -r "$src" "$work/self/src" >/dev/null || fail "the self-extractor's tree differs"
else
  fail "unlha.exe s -jw2"
fi

[ "$failures" = 0 ] && echo "all Windows archives read back" && exit 0
exit 1
