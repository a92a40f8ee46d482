#!/usr/bin/env bash
# Many small files, the shape of real LZH archives: a source tree (files of
# 20-4,000 bytes of text in 100 folders) and tiny files (3 bytes each, in 100
# folders), 100,000 of each by default. Times, on one core and on all cores:
#   a      unlha a, against jlha a and bsdtar -czf (its own tar.gz), and our
#          own a of a tenth as many files (how a grows with the count);
#   x      unlha x, against jlha x, lhasa x and bsdtar -x, all on jlha's
#          archive of the same files;
#   l      unlha l -x1 (what Sorvane runs on every archive it opens) against
#          jlha l and lhasa l, on the same archive;
# with the peak resident memory of each command. Every extraction is compared
# with the files first, and our own archive is extracted by lhasa and
# compared too. Prints medians, ours / peer within each round (median over
# rounds) and the goals.
#   bench/bench_many.sh [-n COUNT] [path/to/unlha]   (default: 100000 files,
#                                                     build/native/unlha)
# -n 10000 (or $BENCH_FILES) tries it quickly. $BENCH_SETS picks "text",
# "tiny" or both (default), $BENCH_VERBS some of "a x l" (default all).
# $BENCH_WORK holds the trees and jlha's archives (made once; default
# build/bench), $BENCH_OUT the archives and folders written (default
# /dev/shm, so the disk does not blur the figures); $BENCH_ROUNDS rounds
# (default 3) of $BENCH_RUNS runs per command (default 1), see rounds.py;
# $BENCH_CORES one, all or both (common.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${BENCH_FILES:-100000}
if [ "${1:-}" = -n ]; then count=$2; shift 2; fi
work=${BENCH_WORK:-$root/build/bench}
rounds=${BENCH_ROUNDS:-3}
runs=${BENCH_RUNS:-1}
sets=${BENCH_SETS:-text tiny}
verbs=${BENCH_VERBS:-a x l}
ours=${1:-$root/build/native/unlha}
[ "$count" -ge 100 ] || { echo "bench_many: at least 100 files (one per folder)" >&2; exit 1; }

. "$root/bench/common.sh"
ours=$(unlha_path "$ours")
need_tools hyperfine jlha lhasa bsdtar python3 /usr/bin/time diff

mkdir -p "$work"
work=$(cd "$work" && pwd)
cd "$work"

# ---- data, made once --------------------------------------------------------
# make_tree SET COUNT: SET-COUNT/dNN/fNNNNNN.txt, COUNT files in 100 folders.
# text: sizes spread evenly over 20..4,000 bytes, cut from package changelogs
# and licences at varying offsets; tiny: 3 bytes each. Fixed seed: the same
# tree on every machine with the same documents.
make_tree() {
  local set=$1 n=$2 dir=$1-$2
  [ -e "$dir/.done" ] && return
  rm -rf "$dir"
  if [ "$set" = text ] && [ ! -s many-text.src ]; then
    { cat /usr/share/common-licenses/* 2>/dev/null || true
      for f in /usr/share/doc/*/changelog*.gz; do gzip -dc "$f" 2>/dev/null || true; done
    } | head -c 8000000 >many-text.src
  fi
  python3 - "$set" "$n" "$dir" <<'PY'
import os, random, sys
kind, n, top = sys.argv[1], int(sys.argv[2]), sys.argv[3]
rng = random.Random(16)
src = open("many-text.src", "rb").read() if kind == "text" else b""
if kind == "text" and len(src) < 8000:
    sys.exit("bench_many: no text to cut files from (/usr/share/doc)")
for d in range(100):
    os.makedirs(f"{top}/d{d:02d}", exist_ok=True)
for i in range(n):
    if kind == "text":
        size = rng.randint(20, 4000)
        at = rng.randrange(len(src) - size)
        data = src[at:at + size]
    else:
        data = b"%03d" % (i % 1000)
    with open(f"{top}/d{i % 100:02d}/f{i:06d}.txt", "wb") as f:
        f.write(data)
PY
  touch "$dir/.done"
}
# jlha's archive of a tree, what x and l read (header level 2, -lh5-).
make_archive() {
  local dir=$1
  [ -s "$dir.jlha.lzh" ] && return
  jlha aq "$dir.jlha.lzh.part" "$dir" >/dev/null
  mv "$dir.jlha.lzh.part" "$dir.jlha.lzh"
}
small=$((count / 10))
for set in $sets; do
  echo "making the $set trees ($count and $small files) in $work"
  make_tree "$set" "$count"
  make_tree "$set" "$small"
  make_archive "$set-$count"
done

out=${BENCH_OUT:-$([ -w /dev/shm ] && echo /dev/shm || echo "$work")}/sorvane-many-$$
mkdir -p "$out"
trap 'rm -rf "$out"' EXIT

# ---- commands -----------------------------------------------------------------
# Run from $work (the tree's name is what gets stored); each writes under $out.
a_command() {  # tool tree
  case $1 in
    ours) echo "$ours a -m2 $out/ours.lzh $2" ;;
    small) echo "$ours a -m2 $out/small.lzh $2" ;;
    jlha) echo "jlha aq $out/jlha.lzh $2" ;;
    bsdtar) echo "bsdtar -czf $out/bsdtar.tgz $2" ;;
  esac
}
x_command() {  # tool archive folder
  case $1 in
    ours) echo "$ours x -c -m2 $2 $3/" ;;
    jlha) echo "jlha xqfw=$3 $2" ;;
    lhasa) echo "lhasa xqfw=$3 $2" ;;
    bsdtar) echo "bsdtar -xf $2 -C $3" ;;
  esac
}
l_command() {  # tool archive
  case $1 in
    ours) echo "$ours l -x1 $2" ;;
    jlha) echo "jlha l $2" ;;
    lhasa) echo "lhasa l $2" ;;
  esac
}
a_tools=(ours small jlha bsdtar)
x_tools=(ours jlha lhasa bsdtar)
l_tools=(ours jlha lhasa)

# ---- checks: every tool's files, and our archive, before any time counts ----
fresh() { rm -rf "$1" && mkdir -p "$1"; }
for set in $sets; do
  tree=$set-$count
  arc=$work/$tree.jlha.lzh
  for t in "${x_tools[@]}"; do
    fresh "$out/check"
    # shellcheck disable=SC2046
    $(x_command "$t" "$arc" "$out/check") >/dev/null 2>&1 || true
    diff -r -x .done "$tree" "$out/check/$tree" >/dev/null ||
      { echo "$t did not extract $arc correctly" >&2; exit 1; }
  done
  rm -f "$out/ours.lzh"
  # shellcheck disable=SC2046
  $(a_command ours "$tree") >/dev/null
  fresh "$out/check"
  lhasa xqfw="$out/check" "$out/ours.lzh" >/dev/null
  diff -r -x .done "$tree" "$out/check/$tree" >/dev/null ||
    { echo "our archive of $tree does not extract to its files" >&2; exit 1; }
  rm -rf "$out/check" "$out/ours.lzh"
done

# ---- timing -------------------------------------------------------------------
results=$work/many-results
rm -rf "$results"
mkdir -p "$results"
echo "$rounds rounds of $runs runs per command, $count files per set"
while read -r mode cpus; do
  echo "$mode $cpus" >"$results/$mode.cpus"
  for set in $sets; do
    tree=$set-$count
    arc=$work/$tree.jlha.lzh
    for verb in $verbs; do
      args=()
      case $verb in
        a) tools=("${a_tools[@]}") ;;
        x) tools=("${x_tools[@]}") ;;
        l) tools=("${l_tools[@]}") ;;
      esac
      for t in "${tools[@]}"; do
        case $verb in
          a) src=$tree; [ "$t" = small ] && src=$set-$small
             args+=(-n "$t" --prepare "rm -f $out/$t.lzh $out/$t.tgz" "$(a_command "$t" "$src")") ;;
          x) args+=(-n "$t" --prepare "sh -c 'rm -rf $out/$t && mkdir -p $out/$t'"
                    "$(x_command "$t" "$arc" "$out/$t")") ;;
          l) args+=(-n "$t" "$(l_command "$t" "$arc")") ;;
        esac
      done
      echo "--- $([ "$mode" = one ] && echo "one core" || echo "all cores"): $verb of $tree"
      bench_rounds "$results/$mode.$set.$verb.json" "$rounds" "$cpus" -N --runs "$runs" "${args[@]}"
      for t in "${tools[@]}"; do
        case $verb in
          a) src=$tree; [ "$t" = small ] && src=$set-$small
             rm -f "$out/$t.lzh" "$out/$t.tgz"
             # shellcheck disable=SC2046
             bench_peak_kib "$cpus" $(a_command "$t" "$src") ;;
          x) fresh "$out/$t"
             # shellcheck disable=SC2046
             bench_peak_kib "$cpus" $(x_command "$t" "$arc" "$out/$t") ;;
          # shellcheck disable=SC2046
          l) bench_peak_kib "$cpus" $(l_command "$t" "$arc") ;;
        esac >"$results/$mode.$set.$verb.$t.peak"
        rm -rf "${out:?}/$t" "$out/$t.lzh" "$out/$t.tgz"
      done
    done
  done
done < <(bench_modes)

# ---- table --------------------------------------------------------------------
BENCH_LIB=$root/bench python3 - "$results" "$count" "$sets" "$verbs" $(bench_modes | cut -d' ' -f1) <<'PY'
import os, sys
sys.path.insert(0, os.environ["BENCH_LIB"])
import rounds
results, count, sets, verbs, modes = sys.argv[1], int(sys.argv[2]), sys.argv[3].split(), \
    sys.argv[4].split(), sys.argv[5:]
tools = {"a": ["ours", "small", "jlha", "bsdtar"], "x": ["ours", "jlha", "lhasa", "bsdtar"],
         "l": ["ours", "jlha", "lhasa"]}
label = {"ours": "unlha", "small": f"unlha {count // 10:,}"}
goals = []
for mode in modes:
    cpus = open(f"{results}/{mode}.cpus").read().split()[1]
    cores = "one core" if mode == "one" else "all cores"
    print(f"\n{cores} ({cpus}): median s, ours / peer "
          f"(median over rounds), peak MiB; {count:,} files")
    for s in sets:
        for v in verbs:
            path = f"{results}/{mode}.{s}.{v}.json"
            if not os.path.exists(path):
                continue
            r = rounds.load(path)
            ts = tools[v]
            peak = {t: int(open(f"{results}/{mode}.{s}.{v}.{t}.peak").read() or 0) / 1024
                    for t in ts}
            head = f"{v} {s}"
            print(f"{head:<8}" + "".join(f"{label.get(t, t):>13}" for t in ts))
            print(f"{'time':<8}" + "".join(f"{r[t]['median']:13.3f}" for t in ts))
            print(f"{'ratio':<8}" + "".join(
                f"{rounds.ratio(r, 'ours', t):13.2f}" if t != "ours" else f"{'':>13}" for t in ts))
            print(f"{'peak':<8}" + "".join(f"{peak[t]:13.1f}" for t in ts))
            if v == "a" and s == "text" and mode == "all":
                goals.append((f"a of {count:,} text files / jlha a, all cores",
                              rounds.ratio(r, "ours", "jlha"), 0.5))
            if v == "a":
                goals.append((f"a of {count:,} {s} files / a of {count // 10:,}, {cores}",
                              rounds.ratio(r, "ours", "small"), 12.0))
            if v == "x" and s == "text":
                goals.append((f"x of {count:,} text files / lhasa x, {cores}",
                              rounds.ratio(r, "ours", "lhasa"), 0.4 if mode == "all" else 0.7))
            if v == "x" and s == "tiny" and mode == "one":
                goals.append((f"x of {count:,} tiny files / lhasa x, {cores}",
                              rounds.ratio(r, "ours", "lhasa"), 1.0))
            if v == "l" and count == 100000:
                goals.append((f"l -x1 of {count:,} {s} entries: peak MiB, {cores}",
                              peak["ours"], 16.0))
if goals:
    print("\ngoals")
    for what, value, goal in goals:
        print(f"  {what:<58}{value:8.2f}  goal <= {goal:<5g} {'met' if value <= goal else 'NOT met'}")
PY
