#!/usr/bin/env bash
# vela-drive.exe drives drive_target.exe through every command of its language; the
# target's exit status and its own labels show that the actions arrived.
#   drive_commands_test.sh VELA_DRIVE_EXE DRIVE_TARGET_EXE    (under scripts/with_display.sh)
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/drive.sh"
drive_init "$1" || exit 1
target=$(drive_winpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail() { echo "FAIL: $*"; exit 1; }

cat >script.txt <<SCRIPT
# The target's caption, labels, rows and items are Russian and English; this file is
# UTF-8 and vela-drive compares in code page 1251.
timeout 15000
echo driving the target
run '$target'
scope started
window-containing #32770 "проверки"
window #32770 "Окно проверки" 5000
expect-text 0 "Окно проверки"
expect-no-window #32770 "Drive target"
dump

# Edit
expect-text 101 ""
set-text 101 'C:\Program Files\Vela'
expect-text 101 'C:\Program Files\Vela'

# Combo box: choosing by index and by key; the dialog's label follows CBN_SELCHANGE.
expect-combo-items 102 "English|Русский|Deutsch"
expect-combo-selection 102 0
combo-select 102 1
expect-combo-selection 102 1
# The action returns once the dialog has handled the selection change.
expect-text 107 "Выбран: Русский"
key 102 DOWN
wait-combo-selection 102 2
wait-text 107 "Выбран: Deutsch"
# The same label with the word written as UTF-8 bytes.
expect-text 107 "\xD0\x92\xD1\x8B\xD0\xB1\xD1\x80\xD0\xB0\xD0\xBD: Deutsch"

# List view with tick boxes; the dialog's label shows the ticks it was told of.
expect-rows 103 "Ярлык на рабочем столе|Start with Windows|Run \| now"
expect-checks 103 "1|0|1"
check 103 1 1
check 103 0 0
expect-checks 103 "0|1|1"
wait-text 109 "011"

# Progress bar: runs up to 100 within about a second.
wait-progress 104 100 100
expect-progress 104 0 100

# States
expect-visible 110 0
expect-enabled 111 0
expect-enabled 106 1
wait-enabled 106 1 100

# An owner-drawn button clicks like any other.
click 112
expect-text 113 "owner"

# A message box over the dialog.
click 105
messagebox "Привет"
expect-text 0 "Drive target"
expect-message "Привет from the target"
capture-window box.bmp
click 1
wait-gone
window #32770 "Окно проверки"

# The dialog's thread blocked for three seconds: the driver neither hangs nor misses it.
# The space key presses the button without waiting for its handler.
key 108 SPACE
expect-text 0 "Окно проверки"
expect-visible 110 0
expect-text 107 "Выбран: Deutsch"
wait-visible 110 1
expect-text 110 "Готово"

# A command reaches even a disabled button; ENTER dismisses the box it opens.
command 111
messagebox "Disabled button"
key 0 ENTER
wait-gone
window #32770 "Окно проверки"
sleep 100
capture screen.bmp

# Closing: the dialog is hidden at once, a message box follows.
click 106
messagebox 'Closed: C:\Program Files\Vela'
expect-no-window #32770 "Окно проверки"
click 1
wait-gone
wait-exit
# Ticks 0|1|1 (6) plus 16 times the third language.
expect-exit 38
echo done
SCRIPT

drive script.txt > >(tee out.txt) 2> >(tee err.txt >&2)
status=$?
cat out.txt err.txt
[ $status = 0 ] || fail "vela-drive exit status $status"
[ ! -s err.txt ] || fail "vela-drive wrote to standard error"
grep -q 'message box "Drive target": "Привет from the target"' out.txt || fail "the message box is not logged"
grep -q '^\[ *[0-9.]*s\]  *103 SysListView32 *visible enabled' out.txt || fail "dump does not list the list view"

# The screen shot holds the dialog on the desktop; the window shot is the box alone.
drive_png screen.bmp screen.png || fail "screen.bmp is no image"
drive_png box.bmp box.png || fail "box.bmp is no image"
# The Wine desktop of with_display.sh is 800x600, its X screen 1024x768.
screen_size=$([ -n "${VELA_DESKTOP:-}" ] && echo 800x600 || echo 1024x768)
[ "$(identify -format '%wx%h' screen.png)" = "$screen_size" ] || fail "the screen shot is not $screen_size"
box_size=$(identify -format '%w %h' box.png)
read -r box_width box_height <<<"$box_size"
[ "$box_width" -gt 50 ] && [ "$box_width" -lt 800 ] && [ "$box_height" -gt 30 ] && [ "$box_height" -lt 600 ] ||
    fail "the window shot is $box_size"
colours=$(identify -format '%k' screen.png)
[ "$colours" -gt 8 ] || fail "the screen shot has only $colours colours"
if [ -n "${VELA_DRIVE_SHOTS:-}" ]; then cp screen.png box.png "$VELA_DRIVE_SHOTS"/; fi
echo "PASS"
