#!/usr/bin/env bash
# The installer from end to end on the Wine machine: vela.exe builds an installer
# from a small project (English and Russian catalogues, a program that records how
# it is started), vela-drive.exe plays the user in the setup dialog (language
# switch with the ticks kept, folder with spaces, group, options, Install), and
# the machine is looked at afterwards: files, the "/install" call, shortcuts,
# registry values. Screenshots land in SHOTS (PNG).
#   setup_e2e_test.sh VELA_EXE SETUP_EXE RECORD_CALL_EXE VELA_DRIVE_EXE SHOTS
# Runs under scripts/with_display.sh.
set -u
vela=$1 stub=$2 recorder=$3 driver=$4 shots=$5
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../gui/drive.sh"
drive_init "$driver" || exit 1
source "$here/setup_test_support.sh"

setup_machine "E2E"
mkdir -p "$shots"
make_project "$work/project" "$recorder"
# Enough files to see the installation under way: each gets a shortcut.
for i in $(seq 1 120); do
    head -c 20000 /dev/urandom >"$work/project/data$i.bin"
done
python3 - "$work/project/Vela.ini" <<'PY'
import sys
path = sys.argv[1]
text = open(path, encoding='utf-8', newline='').read()
count = 120
extra = ''.join('[%d]\r\nName=data%d.bin\r\nCreate name=data\\data%d.bin\r\nShortcut name=Data %d\r\nCan uninstall=1\r\n'
                % (i + 2, i + 1, i + 1, i + 1) for i in range(count))
# The uninstaller stays the last file.
text = text.replace('Number of files=3', 'Number of files=%d' % (3 + count))
text = text.replace('[2]\r\n', extra + '[%d]\r\n' % (2 + count))
open(path, 'w', encoding='utf-8', newline='').write(text)
PY
build_installer "$work/project" "$work/setup.exe"

drive - <<SCRIPT || fail "the setup dialog did not behave"
timeout 30000
run '$(drive_winpath "$work/setup.exe")'
scope started
window #32770 "Vela E2E Setup"
# English is chosen at start; the catalogue's texts replaced the built-in ones.
expect-text 1001 "Install"
expect-text 1027 "Exit"
expect-text 1012 "Vela E2E "
expect-text 1009 "  (c) Vela tests"
expect-combo-items 1010 "English|Russian"
expect-combo-selection 1010 0
expect-rows 1011 "Shortcut on the desktop|Start with Windows|Run the program now|Open the readme"
expect-checks 1011 "1|0|1|0"
expect-text 1002 'C:\Program Files\Vela E2E'
expect-text 1006 "Vela E2E"
expect-visible 1008 0
expect-visible 2 0
capture '$(drive_winpath "$work/english.bmp")'
# Ticks change, then the language: rows are renamed, ticks stay row by row.
check 1011 1 1
check 1011 2 0
combo-select 1010 1
wait-text 1001 "Установить"
expect-text 0 "Установка Vela E2E"
expect-rows 1011 "Ярлык на рабочем столе|Запускать вместе с Windows|Запустить программу|Открыть описание"
expect-checks 1011 "1|1|0|0"
capture '$(drive_winpath "$work/russian.bmp")'
combo-select 1010 0
wait-text 1001 "Install"
expect-checks 1011 "1|1|0|0"
set-text 1002 'C:\Program Files\Vela E2E Test'
set-text 1006 'Vela E2E Group'
click 1001
# Installing: choices locked, progress shown in place of the Install button.
expect-visible 1001 0
expect-visible 1027 0
expect-visible 2 1
expect-visible 1008 1
expect-visible 1007 1
expect-visible 1016 0
expect-enabled 1010 0
expect-enabled 1011 0
expect-enabled 1002 0
expect-enabled 1004 0
wait-progress 1008 1 99
capture '$(drive_winpath "$work/installing.bmp")'
# Escape, as Cancel, asks whether to stop the installation; No lets it go on.
key 0 ESCAPE
messagebox "Stop the installation"
capture '$(drive_winpath "$work/stop-question.bmp")'
click 7
messagebox "complete" 60000
expect-message "The installation is complete."
capture '$(drive_winpath "$work/complete.bmp")'
key 0 ENTER
expect-exit 0
SCRIPT

for shot in english russian installing stop-question complete; do
    drive_png "$work/$shot.bmp" "$shots/setup-$shot.png"
done

installed="$drive_c/Program Files/Vela E2E Test"
[ -f "$installed/tool.exe" ] || fail "tool.exe not installed"
cmp -s "$installed/tool.exe" "$recorder" || fail "tool.exe differs from its source"
[ -f "$installed/docs/readme.txt" ] || fail "the readme is not in its subfolder"
[ -f "$installed/data/data120.bin" ] || fail "data120.bin not installed"
cmp -s "$installed/data/data7.bin" "$work/project/data7.bin" || fail "data7.bin differs"
[ -f "$installed/uninstall.exe" ] || fail "the uninstaller is not installed"

# The "/install" run: the quoted path (it has spaces) and the language.
calls=$(tr -d '\r' <"$installed/calls.log")
expected='"C:\Program Files\Vela E2E Test\tool.exe" /install "English"'
[ "$calls" = "$expected" ] || fail "the /install call was [$calls], expected [$expected]"

# Installed again with "Run the program now" and "Open the readme" ticked: the
# program starts as the user at the desktop would start it, a child of the
# shell's process, not of the installer, which runs with administrator rights.
# Wine's desktop has no shell: a stand-in of ours takes the shell's place.
printf '' >"$installed/calls.log"
printf '' >"$installed/parents.log"
mkdir -p "$work/shell"
drive_desktop || fail "no Wine desktop for the stand-in shell"
"$VELA_WINE" "$(dirname "$driver")/run_on_desktop.exe" "$(drive_winpath "$(dirname "$recorder")/stand_in_shell.exe")" \
    "$(drive_winpath "$work/shell")" >/dev/null 2>&1 &
shell_pid=$!
for ((i = 0; i < 200; i++)); do
    [ -e "$work/shell/ready" ] && break
    kill -0 "$shell_pid" 2>/dev/null || break
    sleep 0.05
done
[ -e "$work/shell/ready" ] || fail "the stand-in shell did not take the shell's place"
drive - <<SCRIPT || fail "installed again with the program and the readme ticked"
timeout 60000
run '$(drive_winpath "$work/setup.exe")'
scope started
window #32770 "Vela E2E Setup"
set-text 1002 'C:\Program Files\Vela E2E Test'
set-text 1006 'Vela E2E Group'
check 1011 2 1
check 1011 3 1
click 1001
expect-exit 0
SCRIPT
for ((i = 0; i < 200; i++)); do
    [ "$(grep -c . "$installed/parents.log")" -ge 2 ] && break
    sleep 0.05
done
touch "$work/shell/stop"
wait "$shell_pid"
parents=$(tr -d '\r' <"$installed/parents.log" | tr '\n' ' ')
calls=$(tr -d '\r' <"$installed/calls.log" | sed -n 2p)
[ "$calls" = '"C:\Program Files\Vela E2E Test\tool.exe"' ] || fail "the program was started as [$calls]"
# The "/install" run is the installer's own (it may need the rights); the
# program the user asked for is the shell's.
[ "$parents" = "setup.exe stand_in_shell.exe " ] \
    || fail "started by [$parents], expected the installer, then the shell"

# Shortcuts: the group, the desktop and the start-up folder (ticked), read by lnkinfo.
group_link=$(find_link "Vela E2E Group/Vela E2E Tool.lnk")
[ -n "$group_link" ] || fail "no group shortcut"
lnkinfo "$group_link" | grep -qi 'Vela E2E Test\\tool.exe' || { lnkinfo "$group_link"; fail "the group shortcut's target"; }
# The same shortcut through the shell's own link object.
[ "$(link_field "$group_link" target)" = 'C:\Program Files\Vela E2E Test\tool.exe' ] \
    || fail "the group shortcut's target through IShellLinkW: $(link_field "$group_link" target)"
[ "$(link_field "$group_link" folder)" = 'C:\Program Files\Vela E2E Test' ] \
    || [ "$(link_field "$group_link" folder)" = 'C:\Program Files\Vela E2E Test\' ] \
    || fail "the group shortcut's working folder through IShellLinkW: $(link_field "$group_link" folder)"
[ -n "$(find_link "Desktop/Vela E2E Tool.lnk")" ] || fail "no desktop shortcut"
[ -n "$(find_link "Startup/Vela E2E Tool.lnk")" ] || fail "no start-up shortcut"
[ -n "$(find_link "Vela E2E Group/Data 120.lnk")" ] || fail "no shortcut for the last data file"

# Registry: the product key and the uninstall registration.
reg_value "HKLM\\$product_key" "Path" | grep -qF 'C:\Program Files\Vela E2E Test\' || fail "Path"
# The uninstaller is listed first: it is written before the product's files.
reg_value "HKLM\\$product_key" "0.file" | grep -qF 'C:\Program Files\Vela E2E Test\uninstall.exe' || fail "0.file"
reg_value "HKLM\\$product_key" "1.file" | grep -qF 'C:\Program Files\Vela E2E Test\tool.exe' || fail "1.file"
reg_value "$uninstall_key" "UninstallString" \
    | grep -qF '"C:\Program Files\Vela E2E Test\uninstall.exe" Software\Vela Tests\E2E' || fail "UninstallString"
reg_value "$uninstall_key" "DisplayName" | grep -qF 'Vela E2E' || fail "DisplayName"

# An option text wider than the list is cut with an ellipsis (a horizontal
# scroll bar would hide the fourth row); its row, and only its, has a tip with
# the whole text, in either language.
long_en='Run the program now and show its welcome page with the latest news'
long_ru='Запустить программу и показать её страницу приветствия с новостями'
make_project "$work/long" "$recorder"
sed -i "s/^exec=.*/exec=$long_en\r/" "$work/long/English.clg"
sed -i "s/^exec=.*/exec=$long_ru\r/" "$work/long/Russian.clg"
build_installer "$work/long" "$work/long.exe"
drive - <<SCRIPT || fail "a long option text has no tip with the whole text"
timeout 30000
run '$(drive_winpath "$work/long.exe")'
scope started
window #32770 "Vela E2E Setup"
wait-tips 1011 "$long_en"
combo-select 1010 1
wait-tips 1011 "$long_ru"
click 1027
expect-exit 0
SCRIPT
echo "PASS: installed, called with /install, shortcuts and registry in place; long option texts have tips"
