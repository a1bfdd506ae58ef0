#!/usr/bin/env bash
# Installations stopped from outside, as a power cut or the task manager stops
# them: the installer is killed while it writes the first, a middle and the
# last file of the product. Each time the machine is left with a product that
# its uninstaller, run from "UninstallString", removes completely: files,
# partial files ("*.vela~"), folders, the group, the product key and the
# Uninstall entry. (The uninstaller and its registration are written before
# the product's files; each file is listed before it is written.) Then the user
# stops one with Cancel, and it takes itself back.
#   setup_interrupted_test.sh VELA_EXE SETUP_EXE RECORD_CALL_EXE VELA_DRIVE_EXE
# Runs under scripts/with_display.sh.
set -u
vela=$1 stub=$2 recorder=$3 driver=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../gui/drive.sh"
drive_init "$driver" || exit 1
source "$here/setup_test_support.sh"
setup_machine "Interrupted"

uninstaller="$(dirname "$stub")/vela-uninstall.exe"
[ "$reg_view" = /reg:64 ] && uninstaller="$(dirname "$stub")/vela-uninstall-x64.exe"
installed="$drive_c/Program Files/$product"
has_key() { "$VELA_WINE" reg query "$1" $reg_view >/dev/null 2>&1; }

# Three large files that decode and write for long enough to be caught in the
# middle (zeros: the package stays small), then the real uninstaller.
project="$work/project"
mkdir -p "$project"
for name in first middle last; do
    head -c $((160 << 20)) /dev/zero >"$project/$name.dat"
done
cp "$uninstaller" "$project/uninstall.exe"
printf '%s\r\n' "[General]" "Title=$product Setup" "Product name=$product" "Registry key=$product_key" \
    "Default folder=C:\\Program Files\\$product" "Default program folder=$product" "Main executable=0" \
    "Advanced options=0" "Number of files=4" \
    "[0]" "Name=first.dat" "Create name=first.dat" "Can uninstall=1" \
    "[1]" "Name=middle.dat" "Create name=data\\middle.dat" "Can uninstall=1" \
    "[2]" "Name=last.dat" "Create name=data\\more\\last.dat" "Can uninstall=1" \
    "[3]" "Name=uninstall.exe" "Create name=uninstall.exe" "Shortcut name=Uninstall $product" \
    "Can uninstall=1" >"$project/Vela.ini"
printf '%s\r\n' "[Main]" "1001=Install" "complete=The installation is complete." >"$project/English.clg"
convert -size 83x151 gradient:navy-skyblue "BMP3:$project/logo.bmp"
build_installer "$project" "$work/vela-interrupted-setup.exe" --codec=lz

group_left() {
    find -L "$drive_c/users" -maxdepth 12 -type d -name "$product" 2>/dev/null | grep -q .
}

# kill_during STOP: runs the installer and kills it while it writes STOP
# (relative to the installation folder); false when the moment was missed (the
# file was complete before the kill came, as on a loaded machine).
kill_during() {
    local partial="$installed/$1.vela~" driving i
    cleanup_machine_now
    # The installer, driven to Install; the drive waits for an end that the
    # kill below brings first.
    drive --quiet - >/dev/null 2>&1 <<SCRIPT &
timeout 120000
run '$(drive_winpath "$work/vela-interrupted-setup.exe")'
window #32770 "$product Setup"
click 1001
expect-exit 0
SCRIPT
    driving=$!
    for ((i = 0; i < 6000; i++)); do
        [ -e "$partial" ] && break
        sleep 0.01
    done
    pkill -9 -f vela-interrupted-setup.exe
    wait "$driving" 2>/dev/null
    [ -e "$partial" ]
}

for stop in first.dat data/middle.dat data/more/last.dat; do
    for attempt in 1 2 3; do
        kill_during "$stop" && break
        echo "$stop: the kill came after the file was complete (attempt $attempt); once more"
    done
    [ -e "$installed/$stop.vela~" ] || fail "$stop: three attempts missed the file being written"

    # Registered, so that it can be removed.
    line=$(reg_value "$uninstall_key" UninstallString | sed -n 's/^ *UninstallString *REG_SZ *//p')
    [ -n "$line" ] || fail "$stop: killed there, the installation has no Uninstall entry"
    drive --quiet - <<SCRIPT || fail "$stop: the uninstaller did not end with status 0"
timeout 60000
run '$line /S'
expect-exit 0
SCRIPT
    [ ! -e "$installed" ] || fail "$stop: left in the installation folder: $(cd "$installed" && find . | tr '\n' ' ')"
    group_left && fail "$stop: the group is left"
    has_key "HKLM\\$product_key" && fail "$stop: the product key is left"
    has_key "$uninstall_key" && fail "$stop: the Uninstall entry is left"
    echo "killed while writing $stop: the uninstaller removed everything"
done
echo "PASS: installations killed at the first, a middle and the last file are removed completely"

# Stopped by the user: while the middle file is written, Cancel (the Exit of the
# running installation) asks whether to stop; Yes takes back everything the
# installation wrote, so that nothing of the product remains and no uninstaller
# is needed. The completion says so and the installer ends with status 1.
stopped=0
for attempt in 1 2 3; do
    cleanup_machine_now
    drive --quiet - >"$work/stop-run.txt" 2>&1 <<SCRIPT &
timeout 120000
run '$(drive_winpath "$work/vela-interrupted-setup.exe")'
window #32770 "$product Setup"
click 1001
messagebox "undone" 120000
capture '$(drive_winpath "$work/undone.bmp")'
key 0 ENTER
expect-exit 1
SCRIPT
    driving=$!
    partial="$installed/data/middle.dat.vela~"
    for ((i = 0; i < 6000; i++)); do
        [ -e "$partial" ] && break
        sleep 0.01
    done
    # The question holds the worker only when the user answers: the file may be
    # complete by then, and the next one under way.
    drive --quiet - >"$work/stop-ask.txt" 2>&1 <<SCRIPT
timeout 30000
window #32770 "$product Setup"
click 2
messagebox "Stop the installation"
capture '$(drive_winpath "$work/stop.bmp")'
click 6
SCRIPT
    asked=$?
    if wait "$driving" && [ $asked = 0 ]; then
        stopped=1
        break
    fi
    pkill -9 -f vela-interrupted-setup.exe
    echo "stop attempt $attempt: $(tr '\n' ' ' <"$work/stop-ask.txt") $(tr '\n' ' ' <"$work/stop-run.txt")"
done
[ $stopped = 1 ] || fail "stopped with Cancel: the question or the completion did not come"
drive_png "$work/stop.bmp" "${VELA_SCREENSHOTS:-$work}/setup-stop-question.png" 2>/dev/null
drive_png "$work/undone.bmp" "${VELA_SCREENSHOTS:-$work}/setup-stop-undone.png" 2>/dev/null
[ ! -e "$installed" ] || fail "stopped with Cancel: left in the installation folder: $(cd "$installed" && find . | tr '\n' ' ')"
group_left && fail "stopped with Cancel: the group is left"
has_key "HKLM\\$product_key" && fail "stopped with Cancel: the product key is left"
has_key "$uninstall_key" && fail "stopped with Cancel: the Uninstall entry is left"
echo "PASS: stopped with Cancel during the middle file, the installation took back everything it wrote"
