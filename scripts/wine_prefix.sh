#!/usr/bin/env bash
# Creates the project's Wine prefix (once). The Windows test suite's first test
# (platform_code_page) asserts that it runs with the ANSI code page 1251.
set -eu
source "$(dirname "${BASH_SOURCE[0]}")/wine_env.sh"
if ! locale -a 2>/dev/null | grep -qix 'ru_RU.cp1251'; then
  echo "wine-prefix: locale ru_RU.CP1251 is missing (run scripts/install_deps.sh)" >&2
  exit 1
fi
mkdir -p "$(dirname "$WINEPREFIX")"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "wine-prefix: creating $WINEPREFIX"
  "$VELA_WINE" wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
fi
[ -f "$WINEPREFIX/system.reg" ] || { echo "wine-prefix: could not create $WINEPREFIX" >&2; exit 1; }
# The fonts here hold no East Asian glyphs (Tahoma, the dialogs' font, is not
# even installed: Wine draws it with a host font). On Windows font linking
# takes such glyphs from a CJK font, and here from WenQuanYi Micro Hei
# (fonts-wqy-microhei), linked to Tahoma and to every host font, so that a
# Japanese or Chinese catalogue reads as on Windows whatever the code page.
link_key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink'
# Wine's own list of linked fonts names Windows' CJK fonts, which are not here;
# the WenQuanYi font goes first, before them.
wqy='wqy-microhei.ttc,WenQuanYi Micro Hei'
faces=(Tahoma)
while IFS= read -r face; do faces+=("$face"); done < <(fc-list : family | tr ',' '\n' | grep -v '^WenQuanYi' | sort -u)
for face in "${faces[@]}"; do
  links=$("$VELA_WINE" reg query "$link_key" /v "$face" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$face *REG_MULTI_SZ *//p")
  case $links in *wqy-microhei*) continue ;; esac
  "$VELA_WINE" reg add "$link_key" /v "$face" /t REG_MULTI_SZ /d "$wqy${links:+\\0$links}" /f >/dev/null 2>&1 ||
    echo "wine-prefix: cannot link $face to WenQuanYi Micro Hei" >&2
done
echo "wine-prefix: $WINEPREFIX ready ($VELA_WINE)"
