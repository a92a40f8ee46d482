#!/usr/bin/env bash
# Creates and configures the Wine prefix once: Japanese glyphs in menus,
# dialogs and message boxes (font links to IPA Gothic), a substitute for the
# window font "ＭＳ ゴシック", the caption-button symbols (Marlett) and the
# text-file association the program looks up at start.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/env.sh"
fontdir="$WINEPREFIX/drive_c/windows/Fonts"

# The fonts the prefix links in its font folder, each from the first file
# found, else the set-up stops here: without IPA Gothic the menus show boxes,
# without Marlett the caption buttons show the letters 0 1 r. Checked on every
# run, so a prefix made before a font was installed gets it too.
link_font() {  # NAME PACKAGE FILE...
  local name=$1 package=$2 f; shift 2
  for f in "$@"; do
    if [ -e "$f" ]; then
      [ "$(readlink "$fontdir/$name" 2>/dev/null)" = "$(readlink -f "$f")" ] ||
        ln -sf "$(readlink -f "$f")" "$fontdir/$name"
      return 0
    fi
  done
  {
    echo "wine-prefix: ERROR: the font $name is missing (looked for: $*)."
    echo "wine-prefix: install the Debian package $package (scripts/setup.sh does) and run this again."
  } >&2
  exit 1
}
link_fonts() {
  mkdir -p "$fontdir"
  link_font ipag.ttf fonts-ipafont-gothic \
    /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf /usr/share/fonts/truetype/fonts-japanese-gothic.ttf
  link_font marlett.ttf fonts-wine /usr/share/wine/fonts/marlett.ttf /usr/lib/wine/fonts/marlett.ttf
}

stamp="$WINEPREFIX/.sorvane-configured-4"
if [ -f "$stamp" ]; then
  link_fonts
  exit 0
fi
mkdir -p "$WINEPREFIX"
echo "setup: preparing the Wine prefix in $WINEPREFIX"
# No display is needed to create the prefix.
DISPLAY= wineboot -i >/dev/null 2>&1 || true
wineserver -w

reg() { DISPLAY= wine reg add "$@" /f >/dev/null 2>&1; }
link='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink'
for face in "Tahoma" "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif" "MS Sans Serif" "Segoe UI"; do
  reg "$link" /v "$face" /t REG_MULTI_SZ /d 'ipag.ttf,IPAGothic'
done
subst='HKCU\Software\Wine\Fonts\Replacements'
for face in "ＭＳ ゴシック" "MS Gothic" "ＭＳ Ｐゴシック" "MS PGothic" "MS UI Gothic"; do
  reg "$subst" /v "$face" /t REG_SZ /d 'IPAGothic'
done
# Text files open in Notepad, as on Windows: Wine has the txtfile class but
# no .txt key pointing at it, so FindExecutable found nothing for ".txt".
reg 'HKLM\Software\Classes\.txt' /ve /t REG_SZ /d txtfile
# Wine finds the IPA fonts through fontconfig; the link makes the file
# visible under the name the font links use as well. Debian's Wine keeps
# Marlett in fonts-wine; the link brings it into the prefix wherever it is.
link_fonts
wineserver -w
touch "$stamp"
