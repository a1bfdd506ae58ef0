#!/usr/bin/env bash
# The Wine part of make demo, on a virtual display (scripts/with_display.sh):
# vela-drive.exe plays the user of the demo installer and of the uninstaller,
# screenshots go to OUT (PNG), and the machine is shown after each.
#   demo_wine.sh SETUP.EXE VELA-DRIVE.EXE x86|x64 OUT
set -u
setup=$1 driver=$2 arch=$3 out=$4
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/tests/gui/drive.sh"
drive_init "$driver" || exit 1

product_key='Software\Vela\Demo'
uninstall_key='SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Vela Demo'
class_keys=('SOFTWARE\Classes\VelaDemo.Document' 'SOFTWARE\Classes\.vdemo' 'SOFTWARE\Classes\.vdm')
folder='C:\Program Files\Vela Demo'
group='Vela Demo'
drive_c=$WINEPREFIX/drive_c
installed="$drive_c/Program Files/Vela Demo"
# reg.exe runs with the loader's width; ask for the view the installer writes.
reg_view=/reg:64
[ "$arch" = x86 ] && reg_view=/reg:32
reg() { "$VELA_WINE" reg "$@" $reg_view 2>/dev/null | tr -d '\r' | grep -v '^$'; }
shots=()
shot() { drive_png "$out/$1.bmp" "$out/$1.png" && rm -f "$out/$1.bmp" && shots+=("$1.png"); }
# The shortcuts: in the group, on the desktop, in the start-up folder.
links() {
    find -L "$drive_c/users" -maxdepth 12 \( -ipath "*/Programs/$group/*.lnk" -o -ipath "*/Desktop/Vela Demo.lnk" \
        -o -ipath "*/Startup/Vela Demo.lnk" \) 2>/dev/null | sort
}
calls_log() { find -L "$drive_c/users" -maxdepth 6 -name vela-demo-calls.log 2>/dev/null | head -n 1; }

# What an earlier, interrupted run may have left.
for key in "$product_key" "$uninstall_key" "${class_keys[@]}"; do "$VELA_WINE" reg delete "HKLM\\$key" /f $reg_view >/dev/null 2>&1; done
rm -rf "$installed"
links | while read -r link; do rm -f "$link"; done
find -L "$drive_c/users" -maxdepth 12 -type d -name "$group" -exec rm -rf {} + 2>/dev/null
log=$(calls_log); [ -n "$log" ] && rm -f "$log"

echo "The installer, driven by vela-drive.exe: the four languages, the folder,"
echo "the group, the start-up option ticked and the readme option unticked, Install."
drive --quiet - <<SCRIPT || { echo "demo: the installer did not behave" >&2; exit 1; }
timeout 30000
run '$(drive_winpath "$setup")'
scope started
window #32770 "Vela Demo Setup"
expect-combo-items 1010 "English|German|Japanese|Russian"
capture '$(drive_winpath "$out/setup-english.bmp")'
combo-select 1010 3
wait-text 1001 "Установить"
capture '$(drive_winpath "$out/setup-russian.bmp")'
combo-select 1010 2
wait-text 1001 "インストール"
capture '$(drive_winpath "$out/setup-japanese.bmp")'
combo-select 1010 1
wait-text 1001 "Installieren"
capture '$(drive_winpath "$out/setup-german.bmp")'
combo-select 1010 0
wait-text 1001 "Install"
set-text 1002 '$folder'
set-text 1006 '$group'
check 1011 1 1
check 1011 3 0
expect-checks 1011 "1|1|0|0"
click 1001
messagebox "Vela Demo is installed." 120000
capture '$(drive_winpath "$out/setup-complete.bmp")'
key 0 ENTER
expect-exit 0
SCRIPT
for name in setup-english setup-russian setup-japanese setup-german setup-complete; do shot $name; done

echo
echo "== Installed files ($folder) =="
(cd "$installed" && find . -type f | sed 's|^\./||' | sort | while read -r f; do printf '  %-28s %8d bytes\n' "$f" "$(stat -c %s "$f")"; done)
echo
echo "== Registry (HKEY_LOCAL_MACHINE) =="
# As reg.exe exports them: in UTF-16, shown as UTF-8, so that every name reads
# right (reg query prints in the console's code page).
for key in "$product_key" "$uninstall_key" "${class_keys[@]}"; do
    export_file=$(mktemp --suffix=.reg)
    "$VELA_WINE" reg export "HKLM\\$key" "$(drive_winpath "$export_file")" /y $reg_view >/dev/null 2>&1 &&
        iconv -f UTF-16 -t UTF-8 "$export_file" | tr -d '\r' | grep -av '^Windows Registry Editor\|^$' | sed 's/^/  /'
    rm -f "$export_file"
    echo
done
echo "== Shortcuts =="
links | while read -r link; do
    target=$(lnkinfo "$link" 2>/dev/null | grep -m1 'Local path.*:' | sed 's/[^:]*: //')
    args=$(lnkinfo "$link" 2>/dev/null | grep -m1 'Command line arguments.*:' | sed 's/[^:]*: //')
    echo "  ${link#$drive_c/}"
    echo "      -> $target${args:+ $args}"
done
echo
echo "== How the installer started the program ($(basename "$(calls_log)")) =="
sed 's/^/  /' "$(calls_log)"

echo
echo "A document of the registered type, opened with its open command:"
command=$(reg query "HKLM\\SOFTWARE\\Classes\\VelaDemo.Document\\shell\\open\\command" /ve | sed -n 's/.*REG_SZ *//p')
document="$folder\\Samples\\Grüße – Привет – ようこそ.vdemo"
echo "  ${command/\%1/$document}"
drive --quiet - <<SCRIPT || echo "demo: the demo program did not open the document" >&2
timeout 20000
run '${command/\%1/$document}'
scope started
window VelaDemoWindow "Vela Demo"
capture '$(drive_winpath "$out/program.bmp")'
key 0 ESCAPE
expect-exit 0
SCRIPT
[ -f "$out/program.bmp" ] && shot program

uninstall=$(reg query "HKLM\\$uninstall_key" /v UninstallString | sed -n 's/.*REG_SZ *//p')
echo
echo "The uninstaller, as Windows starts it from \"UninstallString\":"
echo "  $uninstall"
drive --quiet - <<SCRIPT || { echo "demo: the uninstaller did not behave" >&2; exit 1; }
timeout 30000
run '$uninstall'
scope started
messagebox "Vela Demo"
capture '$(drive_winpath "$out/uninstall-confirm.bmp")'
click 6
wait-gone
messagebox "Vela Demo" 60000
capture '$(drive_winpath "$out/uninstall-done.bmp")'
key 0 ENTER
expect-exit 0
SCRIPT
for name in uninstall-confirm uninstall-done; do shot $name; done

echo
echo "== What is left =="
left=0
[ -e "$installed" ] && { echo "  $folder"; (cd "$installed" && find . | sed 's|^|    |'); left=1; }
for key in "$product_key" "$uninstall_key" "${class_keys[@]}"; do
    "$VELA_WINE" reg query "HKLM\\$key" $reg_view >/dev/null 2>&1 && { echo "  HKLM\\$key"; left=1; }
done
if [ -n "$(links)" ]; then links | sed 's/^/  /'; left=1; fi
find -L "$drive_c/users" -maxdepth 12 -type d -name "$group" 2>/dev/null | grep -q . && { echo "  the group $group"; left=1; }
[ $left = 0 ] && echo "  nothing: no file, folder, shortcut or registry key of Vela Demo"
echo
echo "The program's own log, which it keeps in the temporary folder:"
sed 's/^/  /' "$(calls_log)"
exit $left
