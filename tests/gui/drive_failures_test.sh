#!/usr/bin/env bash
# vela-drive.exe stops at the first failing command with exit status 1 and a message
# naming the script line, what was expected and what was found; a malformed script
# gives exit status 2 before anything runs. A program started by the script does not
# outlive a failed run.
#   drive_failures_test.sh VELA_DRIVE_EXE DRIVE_TARGET_EXE    (under scripts/with_display.sh)
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/drive.sh"
target_exe=$(realpath "$2")
drive_init "$1" || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail() { echo "FAIL: $*"; exit 1; }

# A copy under a name of its own, so that a left-over process is easy to spot.
cp "$target_exe" "target$$.exe"
target=$(drive_winpath "target$$.exe")
start="run '$target'
window #32770 \"Окно проверки\""

# expect NAME STATUS TEXT... < SCRIPT: the script ends with STATUS and every TEXT
# appears on standard error.
expect() {
  local name=$1 want=$2 got pattern
  shift 2
  cat >"$name.txt"
  drive "$name.txt" >"$name.out" 2>"$name.err"
  got=$?
  [ "$got" = "$want" ] || { cat "$name.out" "$name.err"; fail "$name: exit status $got, expected $want"; }
  for pattern in "$@"; do
    grep -qF -- "$pattern" "$name.err" || { cat "$name.err"; fail "$name: standard error lacks: $pattern"; }
  done
  # The driver ends the target before it exits; Wine may take a moment to let
  # the process go. Ended processes may linger as zombies; those do not count.
  local tries
  for ((tries = 0; tries < 100; tries++)); do
    ps -eo stat=,comm= | awk -v name="target$$.exe" '$1 !~ /^Z/ && $2 == name {found = 1} END {exit !found}' \
      || break
    sleep 0.1
  done
  [ "$tries" -lt 100 ] || fail "$name: the target is still running 10 s after the driver ended"
  echo "ok: $name"
}

expect wrong-text 1 \
    'vela-drive: wrong-text.txt:4: expect-text: control 107: expected text "Выбран: Deutsch", found "Выбран: English"' \
    'vela-drive: ending the program started on line 1, still running' <<SCRIPT
$start
expect-text 0 "Окно проверки"
expect-text 107 "Выбран: Deutsch"
click 106
SCRIPT

expect wrong-ticks 1 'wrong-ticks.txt:4: expect-checks: control 103: expected ticks "1|1|1", found "1|0|0"' <<SCRIPT
$start
check 103 2 0
expect-checks 103 "1|1|1"
SCRIPT

expect disabled-click 1 'disabled-click.txt:3: click: control 111 is disabled: a user could not click it' <<SCRIPT
$start
click 111
SCRIPT

expect hidden-label 1 'hidden-label.txt:3: wait-visible: control 110: expected visible, found not visible (waited 300 ms)' <<SCRIPT
$start
wait-visible 110 1 300
SCRIPT

expect modal-box-open 1 'modal-box-open.txt:6: set-text: the window is disabled (a modal window is open?): a user could not type into control 101' <<SCRIPT
$start
click 105
messagebox "Привет"
window #32770 "Окно проверки"
set-text 101 "typed behind a message box"
SCRIPT

expect no-such-window 1 \
    'no-such-window.txt:3: window: no visible #32770 window titled "Нет такого окна" (waited 500 ms)' \
    'visible top-level windows:' '#32770 "Окно проверки" (process' <<SCRIPT
$start
window #32770 "Нет такого окна" 500
SCRIPT

expect no-such-item 1 'no-such-item.txt:3: combo-select: control 102 has 3 items, there is no item 3; items: "English|Русский|Deutsch"' <<SCRIPT
$start
combo-select 102 3
SCRIPT

expect no-such-control 1 'no-such-control.txt:3: expect-text: no control 999 in the current window; its controls: 101 (Edit)' <<SCRIPT
$start
expect-text 999 ""
SCRIPT

expect no-current-window 1 'no-current-window.txt:1: click: there is no current window' <<SCRIPT
click 106
SCRIPT

expect wrong-exit 1 'wrong-exit.txt:6: expect-exit: expected exit status 0, found 5' <<SCRIPT
$start
click 106
messagebox "Closed"
click 1
expect-exit 0
SCRIPT

# Every malformed line is reported; nothing runs, so the target is never started.
expect malformed 2 \
    'malformed.txt:3: unknown command "clik"' \
    'malformed.txt:4: argument 2 of expect-visible must be 0 or 1, found "yes"' \
    'malformed.txt:5: a quoted string is not closed' \
    'malformed.txt:6: expect-progress takes 3 argument(s), found 2' \
    'malformed.txt:7: wait-text takes 2 to 3 arguments, found 4' <<SCRIPT
$start
clik 106
expect-visible 110 yes
set-text 101 "not closed
expect-progress 104 0
wait-text 101 "a" 10 20
SCRIPT
[ ! -s malformed.out ] || { cat malformed.out; fail "malformed: the script ran"; }

echo "PASS"
