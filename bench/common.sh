# Sourced by the benchmark scripts; $root is the source tree.

# Our unlha (built into build/native first if it is missing), as an absolute path.
unlha_path() {
  local ours=$1
  if [ ! -x "$ours" ]; then
    echo "building $ours" >&2
    cmake -S "$root" -B "$root/build/native" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null || exit 1
    cmake --build "$root/build/native" --target unlha >/dev/null || exit 1
  fi
  echo "$(cd "$(dirname "$ours")" && pwd)/$(basename "$ours")"
}

# Stops the script when a tool it runs is not installed.
need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
  done
}
