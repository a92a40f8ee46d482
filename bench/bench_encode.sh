#!/usr/bin/env bash
# Compression benchmark: our encoder against jlha at -lh5-, -lh6- and -lh7-
# on 20 MB of text and 20 MB of a compiler binary. For every method and data
# set it prints jlha's archive size and median wall time (hyperfine), then
# ours at each level (unlha a -oN -e0/-e1/-e2) as sizes and ratios to jlha,
# with the CPU time beside the wall time (the encoder works on several
# chunks at once). jlha is a Java program: its start-up (~0.15 s, shown on
# the first line) is part of its wall time.
#
#   bench/bench_encode.sh [BUILD_DIR]    (default build/native; RUNS=5)
# Data is made once in $BENCH_DIR (default /tmp/sorvane-bench).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/native}
runs=${RUNS:-5}
work=${BENCH_DIR:-/tmp/sorvane-bench}
mkdir -p "$work"

for tool in jlha hyperfine python3; do
  command -v "$tool" >/dev/null || { echo "bench_encode: $tool is not installed" >&2; exit 1; }
done
if [ ! -x "$build/unlha" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target unlha >/dev/null
unlha=$build/unlha

# Text: licenses, copyright files and changelogs; binary: the C++ compiler.
text=$work/text20m bin=$work/bin20m
if [ ! -s "$text" ]; then
  {
    cat /usr/share/common-licenses/* 2>/dev/null || true
    for d in /usr/share/doc/*/; do
      [ -f "$d/copyright" ] && cat "$d/copyright"
      for c in "$d"/changelog*.gz; do [ -f "$c" ] && zcat "$c"; done
    done 2>/dev/null || true
  } | head -c 20000000 >"$text"
fi
if [ ! -s "$bin" ]; then
  cc1plus=$(ls /usr/lib/gcc/x86_64-linux-gnu/*/cc1plus 2>/dev/null | head -1)
  head -c 20000000 "${cc1plus:-$(command -v g++)}" >"$bin"
fi

# median wall, mean user+system (seconds) of a command, via hyperfine
measure() {  # out-archive command...
  local out=$1; shift
  hyperfine -N --style none --runs "$runs" --warmup 1 --prepare "rm -f $out" \
    --export-json "$work/h.json" "$*" >/dev/null 2>&1
  python3 - "$work/h.json" <<'EOF'
import json, sys
r = json.load(open(sys.argv[1]))["results"][0]
print("%.3f %.3f" % (r["median"], r["user"] + r["system"]))
EOF
}
size() { stat -c %s "$1"; }

touch "$work/empty"
read -r start _ < <(measure "$work/s.lzh" jlha aq "$work/s.lzh" "$work/empty")
echo "jlha start-up (one empty file): ${start}s; $(nproc) cores"
printf '%-6s %-6s %-8s %10s %7s %8s %7s %8s\n' data method level bytes size wall time cpu
for data in text bin; do
  file=$work/${data}20m
  for m in 5 6 7; do
    j=$work/j.lzh
    read -r jt jc < <(measure "$j" jlha aqo$m "$j" "$file")
    js=$(size "$j")
    printf '%-6s -lh%s- %-8s %10d %7s %7ss %7s %7ss\n' "$data" "$m" jlha "$js" 1 "$jt" 1 "$jc"
    for e in 0 1 2; do
      o=$work/o.lzh
      read -r ot oc < <(measure "$o" "$unlha" a -o$m -e$e "$o" "$file")
      os=$(size "$o")
      python3 -c "import sys; d,m,e,os,js,ot,jt,oc=sys.argv[1:]; print('%-6s -lh%s- %-8s %10d %7.4f %7.3fs %7.3f %7.3fs' % (d, m, ['fast','default','max'][int(e)], int(os), int(os)/int(js), float(ot), float(ot)/float(jt), float(oc)))" \
        "$data" "$m" "$e" "$os" "$js" "$ot" "$jt" "$oc"
    done
  done
done
echo "size, time: ours / jlha (archives; medians of $runs runs). cpu: user+system."
echo "goals at the default level: size <= 0.97, time <= 0.5."
