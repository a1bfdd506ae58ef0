#!/usr/bin/env bash
# Installers that must not install: a package without a setup script, one whose
# archive is damaged, one whose script the engine refuses: one message box each,
# exit status 1, nothing written. And a package with one damaged entry: the
# completion says which file failed instead of "complete", exit status 1.
#   setup_refusals_test.sh VELA_EXE SETUP_EXE RECORD_CALL_EXE VELA_DRIVE_EXE
# Runs under scripts/with_display.sh.
set -u
vela=$1 stub=$2 recorder=$3 driver=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../gui/drive.sh"
drive_init "$driver" || exit 1
source "$here/setup_test_support.sh"
setup_machine "Refusals"

nothing_written() {
    [ ! -e "$drive_c/Program Files/$product" ] || fail "$1: files were written"
    "$VELA_WINE" reg query "HKLM\\$product_key" $reg_view >/dev/null 2>&1 && fail "$1: the product key was written"
    return 0
}

# expect_refusal NAME TEXT: runs $work/NAME.exe; one box containing TEXT, exit 1.
expect_refusal() {
    drive - <<SCRIPT || fail "$1: no refusal as expected"
timeout 20000
run '$(drive_winpath "$work/$1.exe")'
scope started
messagebox "$2"
expect-no-window #32770 "$product Setup" 500
key 0 ENTER
expect-exit 1
SCRIPT
    nothing_written "$1"
}

make_project "$work/good" "$recorder"

# A package without its setup script: the tool refuses to build one, so the
# script is taken out of a built installer.
build_installer "$work/good" "$work/no-script.exe"
"$VELA_WINE" "$vela" rm "$(drive_winpath "$work/no-script.exe")" Vela.ini >/dev/null 2>&1 || fail "vela.exe rm"
expect_refusal no-script "no setup script"

# The trailer's magic bytes, 16 bytes from the end, spoilt.
build_installer "$work/good" "$work/damaged.exe"
size=$(stat -c %s "$work/damaged.exe")
printf 'XXXX' | dd of="$work/damaged.exe" bs=1 seek=$((size - 16)) conv=notrunc status=none
expect_refusal damaged "cannot be read"

# The tool refuses to build such a script too, so it is put into a built installer.
build_installer "$work/good" "$work/refused.exe"
sed 's/^Registry key=.*/Registry key=/' "$work/good/Vela.ini" >"$work/refused.ini"
"$VELA_WINE" "$vela" add "$(drive_winpath "$work/refused.exe")" "$(drive_winpath "$work/refused.ini")" \
    --name Vela.ini >/dev/null 2>&1 || fail "vela.exe add"
expect_refusal refused "Registry key"

# Folders typed in the dialog that no installation may go to: refused in a
# message box, and the dialog stays open with nothing written; Exit then ends
# it with nothing installed.
build_installer "$work/good" "$work/folder.exe"
drive - <<SCRIPT || fail "typed folders: not refused as expected"
timeout 30000
run '$(drive_winpath "$work/folder.exe")'
scope started
window #32770 "$product Setup"
set-text 1002 'relfolder'
click 1001
messagebox "not an absolute path"
key 0 ENTER
window #32770 "$product Setup"
set-text 1002 'C:\\Program Files'
click 1001
messagebox "cannot be the installation folder"
key 0 ENTER
window #32770 "$product Setup"
click 1027
expect-exit 0
SCRIPT
nothing_written "typed folders"

# One entry with a byte flipped, found through the tool's own listing: a stored
# readme (its checksum fails) and the block-sorted program at its body's middle
# (the decoder finds the damage). The installation goes on past it: the
# completion says which file failed, exit status 1, every other file installed,
# and no run-time error report anywhere.
damage_entry() {  # INSTALLER ENTRY: flips the byte halfway through ENTRY's body
    "$VELA_WINE" "$vela" list "$(drive_winpath "$1")" --json >"$work/list.json" 2>/dev/null || fail "vela.exe list"
    python3 - "$work/list.json" "$1" "$2" <<'PY'
import json, sys
listing = json.load(open(sys.argv[1], encoding='utf-8', errors='replace'))
entry = next(e for e in listing['entries'] if e['name'] == sys.argv[3])
with open(sys.argv[2], 'r+b') as f:
    f.seek(listing['base'] + entry['offset'] + entry['storedLength'] // 2)
    byte = f.read(1)
    f.seek(-1, 1)
    f.write(bytes([byte[0] ^ 0xFF]))
PY
}
rm -f error.lst
for case in "store readme.txt docs/readme.txt tool.exe" "bs tool.exe tool.exe docs/readme.txt"; do
    read -r codec entry damaged intact <<<"$case"
    "$VELA_WINE" reg delete "HKLM\\$product_key" /f $reg_view >/dev/null 2>&1
    rm -rf "$drive_c/Program Files/$product"
    build_installer "$work/good" "$work/entry.exe" --codec=$codec
    damage_entry "$work/entry.exe" "$entry"
    drive - <<SCRIPT || fail "$codec, damaged $entry: the completion did not report it"
timeout 30000
run '$(drive_winpath "$work/entry.exe")'
scope started
window #32770 "$product Setup"
check 1011 2 0
click 1001
messagebox "failed" 60000
expect-no-window #32770 "*complete*" 100
key 0 ENTER
expect-exit 1
SCRIPT
    dir="$drive_c/Program Files/$product"
    [ -f "$dir/$intact" ] && [ -f "$dir/uninstall.exe" ] || fail "$codec, damaged $entry: the other files were not installed"
    [ ! -e "$dir/$damaged" ] || fail "$codec, damaged $entry: the damaged file was installed"
    [ -z "$(find "$dir" -name '*.vela~')" ] || fail "$codec, damaged $entry: a partial file was left"
    # A run-time error report would go to the installer's current folder (the
    # one this script runs in).
    [ -z "$(find "$work" "$PWD" "$drive_c/Program Files" -maxdepth 3 -iname error.lst 2>/dev/null)" ] \
        || fail "$codec, damaged $entry: error.lst was written"
done
echo "PASS: refusals, and damaged entries reported at completion"
