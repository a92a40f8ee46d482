#!/usr/bin/env bash
# Runs a Windows program under Wine with the project's prefix: CMake's
# cross-compiling emulator, so ctest runs the Windows tests this way.
here=$(cd "$(dirname "$0")" && pwd)
. "$here/env.sh"
exec wine "$@"
