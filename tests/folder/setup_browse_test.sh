#!/usr/bin/env bash
# The setup dialog's Browse button opens the folder chooser on the folder typed
# so far; OK takes the chooser's path, Cancel leaves the setup dialog's own.
# An installer is built from the starter project of `vela init`, whose default
# folder is C:\Program Files\My Product and whose program folder is My Product.
#   setup_browse_test.sh VELA_EXE VELA_SETUP_EXE VELA_DRIVE_EXE   (under scripts/with_display.sh)
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../gui/drive.sh"
drive_init "$3" || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

"$VELA_WINE" "$1" init demo >/dev/null 2>&1 || { echo "FAIL: vela init"; exit 1; }
"$VELA_WINE" "$1" build demo -o setup.exe --stub "$(drive_winpath "$2")" >/dev/null 2>&1 ||
  { echo "FAIL: vela build"; exit 1; }

drive - <<'SCRIPT'
timeout 20000
run setup.exe
scope started
window #32770 "My Product Setup"
expect-text 1002 'C:\Program Files\My Product'

# The setup dialog shows the chooser's result a moment after the chooser has closed:
# wait-text, not expect-text, after each.
# Opens on the parent of the current folder, with the program's folder name; Cancel changes nothing.
click 1004
window #32770 "Choose the installation folder"
wait-text 1012 'C:\Program Files\My Product'
set-text 1012 'D:\Elsewhere\Typed'
click 2
window #32770 "My Product Setup"
wait-text 1002 'C:\Program Files\My Product'

# The folder typed in the setup dialog is where the chooser opens; a drive root gives no doubled backslash.
set-text 1002 'C:\Old'
click 1004
window #32770 "Choose the installation folder"
wait-text 1012 'C:\My Product'
click 1
window #32770 "My Product Setup"
wait-text 1002 'C:\My Product'

# OK returns what was typed into the chooser.
set-text 1002 'C:\Program Files (x86)\Old'
click 1004
window #32770 "Choose the installation folder"
wait-text 1012 'C:\Program Files (x86)\My Product'
set-text 1012 'D:\Elsewhere\Typed'
click 1
window #32770 "My Product Setup"
wait-text 1002 'D:\Elsewhere\Typed'
click 1027
wait-exit
SCRIPT
