#!/usr/bin/env bash
# vela build --sign: the publisher's signing command signs the uninstaller
# before it is packed and the finished installer before it replaces the
# output; both signatures verify (osslsigncode, a throw-away certificate).
# A signing command that fails stops the build and leaves the output as it
# was; one that names no file is wrong usage.
#   build_sign_test.sh VELA
set -u
vela=$1
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# The smallest Windows program the signer takes: a PE32 image of one section
# holding a return. It stands for the installer stub and for Vela's uninstaller,
# which vela build takes from beside the stub.
mkdir -p "$work/stubs"
python3 - "$work/stubs/stub.exe" <<'PY' || fail "writing a PE file"
import struct, sys
dos = b"MZ" + b"\0" * 58 + struct.pack("<I", 0x40)
coff = struct.pack("<HHIIIHH", 0x14C, 1, 0, 0, 0, 0xE0, 0x0102)
optional = struct.pack("<HBBIIIIIIIIIHHHHHHIIIIHHIIIIII", 0x10B, 1, 0, 0x200, 0, 0, 0x1000, 0x1000, 0x2000,
                       0x400000, 0x1000, 0x200, 4, 0, 0, 0, 4, 0, 0, 0x2000, 0x200, 0, 3, 0,
                       0x100000, 0x1000, 0x100000, 0x1000, 0, 16) + b"\0" * 128
section = struct.pack("<8sIIIIIIHHI", b".text", 0x10, 0x1000, 0x200, 0x200, 0, 0, 0, 0, 0x60000020)
headers = dos + b"PE\0\0" + coff + optional + section
open(sys.argv[1], "wb").write(headers + b"\0" * (0x200 - len(headers)) + b"\xC3" + b"\0" * 0x1FF)
PY
cp "$work/stubs/stub.exe" "$work/stubs/vela-uninstall.exe"
"$vela" init "$work/project" >/dev/null || fail "vela init"

openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
    -subj "/CN=Vela Test Publisher" >/dev/null 2>&1 || fail "openssl could not make a certificate"
# osslsigncode writes the signed file beside the given one; the command moves
# it over, as a publisher's wrapper would.
sign="osslsigncode sign -certs '$work/cert.pem' -key '$work/key.pem' -n 'My Product' -in {} -out {}.signed && mv {}.signed {}"
verify() { osslsigncode verify -CAfile "$work/cert.pem" -in "$1" >"$work/verify.txt" 2>&1; }

"$vela" build "$work/project" -o "$work/setup.exe" --stub "$work/stubs/stub.exe" --sign "$sign" --json \
    >"$work/build.json" 2>"$work/build.err" || { cat "$work/build.err"; fail "vela build --sign"; }
python3 -c 'import json, sys; json.load(open(sys.argv[1]))' "$work/build.json" \
    || fail "the signer's output mixed into the JSON report: $(cat "$work/build.json")"
verify "$work/setup.exe" || { cat "$work/verify.txt"; fail "the installer's signature does not verify"; }
"$vela" verify "$work/setup.exe" >/dev/null || fail "vela verify of the signed installer"
"$vela" cat "$work/setup.exe" vela-uninstall.exe >"$work/uninstall.exe" || fail "vela cat of the uninstaller"
verify "$work/uninstall.exe" || { cat "$work/verify.txt"; fail "the packed uninstaller's signature does not verify"; }
cmp -s "$work/stubs/vela-uninstall.exe" "$work/stubs/stub.exe" || fail "the uninstaller beside the stub was signed in place"
[ -z "$(find "${TMPDIR:-/tmp}" -maxdepth 1 -name 'vela-sign-*' -newer "$work/cert.pem" 2>/dev/null)" ] ||
    fail "the signing folder was left behind"

# A signing command that fails: status 1, a message naming the file, the
# earlier output untouched.
cp "$work/setup.exe" "$work/before.exe"
"$vela" build "$work/project" -o "$work/setup.exe" --stub "$work/stubs/stub.exe" --sign "false {}" \
    >/dev/null 2>"$work/build.err"
[ $? = 1 ] || fail "a failed signing must fail the build"
grep -q "the signing command failed on .*vela-uninstall.exe" "$work/build.err" || { cat "$work/build.err"; fail "no reason"; }
cmp -s "$work/setup.exe" "$work/before.exe" || fail "a failed signing changed the output"
# Only the installer's signing fails: still nothing replaced.
"$vela" build "$work/project" -o "$work/setup.exe" --stub "$work/stubs/stub.exe" \
    --sign "case {} in *vela-uninstall.exe*) true;; *) false;; esac" >/dev/null 2>"$work/build.err"
[ $? = 1 ] || fail "a failed signing of the installer must fail the build"
cmp -s "$work/setup.exe" "$work/before.exe" || fail "a failed signing of the installer changed the output"
[ -z "$(ls "$work" | grep -v -x -e stubs -e project -e key.pem -e cert.pem -e setup.exe -e before.exe \
    -e build.json -e build.err -e verify.txt -e uninstall.exe)" ] || fail "left beside the output: $(ls "$work")"

"$vela" build "$work/project" -o "$work/other.exe" --stub "$work/stubs/stub.exe" --sign "osslsigncode sign" >/dev/null 2>&1
[ $? = 2 ] || fail "--sign without {} is wrong usage"
echo PASS
