#!/usr/bin/env bash
# Creates and configures the Wine prefix once: Japanese glyphs in menus,
# dialogs and message boxes (font links to IPA Gothic), a substitute for the
# window font "ＭＳ ゴシック", the caption-button symbols and the text-file
# association the program looks up at start.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/env.sh"
stamp="$WINEPREFIX/.sorvane-configured-4"
[ -f "$stamp" ] && exit 0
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
# Wine finds the IPA fonts through fontconfig; make the file visible under the
# name the links use as well.
fontdir="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fontdir"
for f in /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf /usr/share/fonts/truetype/fonts-japanese-gothic.ttf; do
  [ -e "$f" ] && { ln -sf "$(readlink -f "$f")" "$fontdir/ipag.ttf"; break; }
done
# Debian's Wine does not find its own Marlett, so the caption buttons show
# the letters 0 1 r; a link in the prefix's font folder brings the symbols.
for f in /usr/share/wine/fonts/marlett.ttf /usr/lib/wine/fonts/marlett.ttf; do
  [ -e "$f" ] && { ln -sf "$f" "$fontdir/marlett.ttf"; break; }
done
wineserver -w
touch "$stamp"
