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

# One stored entry with a byte changed: found through the tool's own listing.
build_installer "$work/good" "$work/entry.exe" --codec=store
"$VELA_WINE" "$vela" list "$(drive_winpath "$work/entry.exe")" --json >"$work/list.json" 2>/dev/null \
    || fail "vela.exe list"
python3 - "$work/list.json" "$work/entry.exe" <<'PY'
import json, sys
listing = json.load(open(sys.argv[1], encoding='utf-8', errors='replace'))
entry = next(e for e in listing['entries'] if e['name'] == 'readme.txt')
with open(sys.argv[2], 'r+b') as f:
    f.seek(listing['base'] + entry['offset'])
    byte = f.read(1)
    f.seek(-1, 1)
    f.write(bytes([byte[0] ^ 0xFF]))
PY
drive - <<SCRIPT || fail "damaged entry: the completion did not report it"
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
[ -f "$drive_c/Program Files/$product/tool.exe" ] || fail "damaged entry: the other files were not installed"
[ ! -f "$drive_c/Program Files/$product/docs/readme.txt" ] || fail "damaged entry: the damaged file was installed"
echo "PASS: refusals, and the damaged entry reported at completion"
