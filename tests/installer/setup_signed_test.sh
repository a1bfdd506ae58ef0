#!/usr/bin/env bash
# Start-up from a package file, and a signed installer: osslsigncode appends an Authenticode certificate table
# behind the package, as a publisher's signing step does. The installer still
# finds its package and opens its dialog, and vela.exe lists, verifies and
# extracts the signed file as it does the unsigned one.
#   setup_signed_test.sh VELA_EXE SETUP_EXE RECORD_CALL_EXE VELA_DRIVE_EXE
# Runs under scripts/with_display.sh.
set -u
vela=$1 stub=$2 recorder=$3 driver=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../gui/drive.sh"
drive_init "$driver" || exit 1
source "$here/setup_test_support.sh"
setup_machine "Signed"

make_project "$work/project" "$recorder"
build_installer "$work/project" "$work/setup.exe"

# A throw-away publisher certificate, made here.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
    -subj "/CN=Vela Test Publisher" >/dev/null 2>&1 || fail "openssl could not make a certificate"
osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -n "Vela Signed" \
    -in "$work/setup.exe" -out "$work/signed.exe" >"$work/sign.txt" 2>&1 || { cat "$work/sign.txt"; fail "osslsigncode sign"; }
osslsigncode extract-signature -in "$work/signed.exe" -out "$work/signature.der" >/dev/null 2>&1 \
    || fail "the signed file carries no signature"
[ "$(stat -c %s "$work/signed.exe")" -gt "$(stat -c %s "$work/setup.exe")" ] || fail "signing added nothing"

run_vela() { "$VELA_WINE" "$vela" "$@" 2>&1 | tr -d '\r'; return "${PIPESTATUS[0]}"; }
for file in setup signed; do
    run_vela list "$(drive_winpath "$work/$file.exe")" >"$work/$file.list" || fail "vela list $file.exe"
    run_vela verify "$(drive_winpath "$work/$file.exe")" >"$work/$file.verify" || fail "vela verify $file.exe"
done
# The same entries (the file-level summary line differs only in the size).
diff <(grep -v "bytes" "$work/setup.list") <(grep -v "bytes" "$work/signed.list") || fail "listings differ"
mkdir -p "$work/out"
run_vela extract "$(drive_winpath "$work/signed.exe")" -C "$(drive_winpath "$work/out")" >/dev/null \
    || fail "vela extract of the signed installer"
cmp -s "$work/out/tool.exe" "$recorder" || fail "tool.exe extracted from the signed installer differs"
cmp -s "$work/out/logo.bmp" "$work/project/logo.bmp" || fail "logo.bmp extracted from the signed installer differs"

drive - <<SCRIPT || fail "the signed installer did not open its dialog"
timeout 20000
run '$(drive_winpath "$work/signed.exe")'
scope started
window #32770 "$product Setup"
expect-text 1001 "Install"
expect-combo-items 1010 "English|Russian"
click 1027
expect-exit 0
SCRIPT
# The same project as a bare package, given to the stub as its first argument:
# the stub opens that file instead of itself.
"$VELA_WINE" "$vela" build "$(drive_winpath "$work/project")" -o "$(drive_winpath "$work/bare.pkg")" --no-stub \
    --codepage=1251 --quiet >/dev/null 2>&1 || fail "vela.exe build --no-stub"
drive - <<SCRIPT || fail "the stub did not open the package named on its command line"
timeout 20000
run '"$(drive_winpath "$stub")" "$(drive_winpath "$work/bare.pkg")" ignored'
scope started
window #32770 "$product Setup"
expect-combo-items 1010 "English|Russian"
key 0 ESCAPE
expect-exit 0
SCRIPT
nothing_written() { [ ! -e "$drive_c/Program Files/$product" ]; }
nothing_written || fail "Exit installed something"
echo "PASS: the signed installer reads, verifies, extracts and runs"
