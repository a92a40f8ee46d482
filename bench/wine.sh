# Sourced by the benchmarks that drive Sorvane.exe under Wine (bench_open.sh,
# bench_rows.sh); $root is the source tree.
#
# bench_wine_setup NAME: a private copy of the project's Wine prefix
# ($BENCH_WINEPREFIX, default ${TMPDIR:-/tmp}/NAME), whose wineserver is ours
# to end, so other runs on the project's prefix are left alone; an X display
# (Xvfb when there is none); both ended when the script exits. No window
# manager runs on Xvfb, and Wine waits 2 s for one to withdraw every managed
# window it hides (a file dialog on OK: "wait_for_withdrawn_state ... timed
# out"): the copy has unmanaged windows, which spares that.
bench_wine_setup() {
  "$root/scripts/wine-prefix.sh"
  . "$root/scripts/env.sh"
  local stamp prefix
  stamp=$(cd "$WINEPREFIX" && ls -d .sorvane-configured-* | sort -V | tail -1)
  prefix=${BENCH_WINEPREFIX:-${TMPDIR:-/tmp}/$1}
  if [ ! -f "$prefix/$stamp" ]; then
    echo "copying the Wine prefix to $prefix"
    rm -rf "$prefix"
    cp -a "$WINEPREFIX" "$prefix"  # Wine saves its registry whole, by rename
  fi
  export WINEPREFIX=$prefix LC_ALL=C.UTF-8
  if [ ! -f "$prefix/.bench-unmanaged" ]; then
    DISPLAY= wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
    wineserver -w
    touch "$prefix/.bench-unmanaged"
  fi
  SORVANE_XVFB_PID=
  . "$root/scripts/xvfb.sh"
  trap bench_wine_cleanup EXIT
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}

bench_wine_cleanup() {
  wineserver -k 2>/dev/null || true
  [ -n "$SORVANE_XVFB_PID" ] && kill "$SORVANE_XVFB_PID" 2>/dev/null || true
}

# A Windows path for a Unix one: Wine's Z: is the Unix root.
winpath() { echo "Z:${1//\//\\}"; }
