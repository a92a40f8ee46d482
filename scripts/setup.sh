#!/usr/bin/env bash
# Idempotent set-up of a Debian machine for building, running and testing:
# installs what is missing, then prepares the Wine prefix (once).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

packages=(cmake ninja-build g++ pkg-config googletest
          g++-mingw-w64-x86-64 wine wine64 xvfb xdotool imagemagick x11-utils
          fonts-ipafont-gothic fonts-wine
          dpkg-dev file man-db groff-base lintian
          lhasa 7zip libarchive-tools jlha-utils hyperfine clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

"$here/wine-prefix.sh"
