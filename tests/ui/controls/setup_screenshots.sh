#!/usr/bin/env bash
# Screenshots of the setup dialog with the presentation controls, in English,
# Russian and Japanese, as Wine draws them on an English system (code page
# 1252; the package keeps its texts in UTF-8). Run under scripts/with_display.sh:
#   scripts/with_display.sh bash tests/ui/controls/setup_screenshots.sh BIN STUB OUT
# BIN: the Windows build's bin folder (vela.exe, vela-drive.exe); STUB: the
# installer stub; OUT: where setup-english.png, setup-russian.png and
# setup-japanese.png go.
set -eu
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
bin=$(realpath "$1")
stub=$(realpath "$2")
out=$(realpath -m "$3")
mkdir -p "$out"
export VELA_WINE_LOCALE=${VELA_WINE_LOCALE:-en_US.UTF-8}
source "$root/tests/gui/drive.sh"
drive_init "$bin/vela-drive.exe"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The example product, with its program from this build.
bash "$root/scripts/demo_project.sh" "$work/project" "$bin/vela-demo.exe"
"$VELA_WINE" "$bin/vela.exe" build "$(drive_winpath "$work/project")" -o "$(drive_winpath "$work/setup.exe")" \
  --stub "$(drive_winpath "$stub")" >/dev/null

setup=$(drive_winpath "$work/setup.exe")
drive - <<SCRIPT
run '$setup'
window-containing #32770 "" 20000
wait-visible 1009 1
capture '$(drive_winpath "$work/english.bmp")'
# The example's languages in package order.
expect-combo-items 1010 "English|German|Japanese|Russian"
combo-select 1010 3
wait-text 1001 "Установить"
capture '$(drive_winpath "$work/russian.bmp")'
combo-select 1010 2
wait-text 1001 "インストール"
capture '$(drive_winpath "$work/japanese.bmp")'
command 1027
SCRIPT
convert "$work/english.bmp" -crop 800x600+0+0 "$out/setup-english.png"
convert "$work/russian.bmp" -crop 800x600+0+0 "$out/setup-russian.png"
convert "$work/japanese.bmp" -crop 800x600+0+0 "$out/setup-japanese.png"
