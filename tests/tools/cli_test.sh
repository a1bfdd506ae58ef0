#!/usr/bin/env bash
# End-to-end checks of the packaging tool as a publisher uses it: build, list,
# verify, extract round trips, hostile entry names, damaged packages, and a
# fault-injection sweep proving that a build never damages the package it
# replaces. Usage: cli_test.sh VELA
set -u
VELA=$1
support=$(cd "$(dirname "$0")/../support" && pwd)
# LeakSanitizer cannot run under strace; leaks are checked by the other tests.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
source "$support/check_tools.sh"
expect_status() {  # expected-status description command...
  local want=$1 what=$2; shift 2
  "$@" >"$work/out.txt" 2>"$work/err.txt"
  local got=$?
  [ "$got" -eq "$want" ] || fail "$what: exit $got, expected $want; stderr: $(head -c 300 "$work/err.txt")"
}

# --- build, list, verify, extract round trip --------------------------------
"$VELA" init proj >/dev/null || fail "init"
head -c 200000 /dev/urandom > proj/program.exe          # incompressible: stored by --codec=auto
seq 1 50000 > proj/readme.txt                           # text: compressed
# The starter's last file is Vela's uninstaller, which this build of vela has
# not beside it: the build names it; the publisher's own copy then does.
if [ ! -e "$(dirname "$VELA")/vela-uninstall.exe" ] && [ ! -e "$(dirname "$VELA")/vela-uninstall-x64.exe" ]; then
  expect_status 1 "build without Vela's uninstaller" "$VELA" build proj -o pkg --no-stub --quiet
  grep -q "vela-uninstall.exe" err.txt || fail "the missing-uninstaller message should name vela-uninstall.exe"
  printf 'MZ stand-in uninstaller' > proj/vela-uninstall.exe
  expect_status 0 "check with an uninstaller" "$VELA" check proj
  grep -q "0 errors, 0 warnings" out.txt || fail "the starter with an uninstaller should check clean: $(cat out.txt)"
  printf 'put your uninstaller here' > proj/vela-uninstall.exe
  expect_status 0 "check with a placeholder uninstaller" "$VELA" check proj
  grep -q "warning: \[2\] Name" out.txt || fail "a placeholder as last file should be warned about: $(cat out.txt)"
  printf 'MZ stand-in uninstaller' > proj/vela-uninstall.exe
fi
expect_status 0 "build" "$VELA" build proj -o pkg --no-stub --quiet
grep -q "program.exe .* store" out.txt || fail "random data should be stored raw: $(cat out.txt)"
expect_status 0 "verify" "$VELA" verify pkg
expect_status 0 "list --json" "$VELA" list pkg --json
for field in '"version": 5' '"base": 0' '"dataEnd"' '"nameHex": "56656c612e696e69"' '"storedLength"' '"checksum"' '"timeStamp"' '"flags"'; do
  grep -q "$field" out.txt || fail "list --json lacks $field"
done
mkdir out
expect_status 0 "extract" "$VELA" extract pkg -C out
for f in Vela.ini logo.bmp English.clg program.exe readme.txt; do
  cmp -s "proj/$f" "out/$f" || fail "extracted $f differs from its source"
done
[ -s out/vela-uninstall.exe ] || fail "the package lacks the uninstaller"
"$VELA" cat pkg readme.txt > cat.txt && cmp -s cat.txt proj/readme.txt || fail "cat readme.txt"
expect_status 1 "cat of a missing entry" "$VELA" cat pkg missing.txt
expect_status 1 "init into a non-empty folder" "$VELA" init proj

# --- the reader's line limit: a script or catalogue the installer could not read
cp -r proj long
{ cat proj/Vela.ini; for i in $(seq 1 66000); do echo "; filler"; done; } > long/Vela.ini
expect_status 1 "check of a script over the line limit" "$VELA" check long
grep -q "Vela.ini: has more than 65535 lines" out.txt || fail "line limit not reported: $(head -c 300 out.txt)"
expect_status 1 "check --json over the line limit" "$VELA" check long --json
python3 -c 'import json,sys; r=json.load(open(sys.argv[1])); assert r["errors"] == 1, r' out.txt || fail "check --json over the line limit"
expect_status 1 "build over the line limit" "$VELA" build long -o long.pkg --no-stub --quiet
[ ! -e long.pkg ] || fail "a package over the line limit was built"
cp proj/Vela.ini long/Vela.ini
{ cat proj/English.clg; for i in $(seq 1 66000); do echo; done; } > long/English.clg
expect_status 1 "build with a catalogue over the line limit" "$VELA" build long -o long.pkg --no-stub --quiet
grep -q "English.clg: has more than 65535 lines" err.txt || fail "catalogue line limit not reported: $(head -c 300 err.txt)"

# Lines longer than the reader keeps (249 bytes): the rest would pass for a line
# of its own, here a key the publisher never wrote.
cp proj/English.clg long/English.clg
smuggle="Product name=$(printf 'x%.0s' $(seq 240))Registry key=Software\\Else"
sed "s|^Product name=.*|$smuggle|" proj/Vela.ini > long/Vela.ini
expect_status 1 "check of a script line over 249 bytes" "$VELA" check long
grep -q "error: Vela.ini:[0-9]*: the line is 2[0-9][0-9] bytes long" out.txt || fail "long script line not reported: $(cat out.txt)"
cp proj/Vela.ini long/Vela.ini
printf '[Texts]\nnote=%s\n' "$(printf 'y%.0s' $(seq 250))" >> long/English.clg
expect_status 1 "build with a catalogue line over 249 bytes" "$VELA" build long -o long.pkg --no-stub --quiet
grep -q "English.clg:[0-9]*: the line is 255 bytes long" err.txt || fail "long catalogue line not reported: $(cat err.txt)"
[ ! -e long.pkg ] || fail "a package with a long line was built"

# --- logos the installer's picture loader cannot read ------------------------
cp -r proj pictures
for logo in png short-bmp text; do
  case $logo in
    png) printf '\x89PNG\r\n\x1a\n\0\0\0\rIHDR' > pictures/logo.bmp ;;
    short-bmp) head -c 40 proj/logo.bmp > pictures/logo.bmp ;;
    text) echo "not a picture" > pictures/logo.bmp ;;
  esac
  expect_status 1 "check of a $logo logo" "$VELA" check pictures
  grep -q "error: logo.bmp: " out.txt || fail "a $logo logo is not reported: $(cat out.txt)"
done
rm -r pictures

# --- files that are symbolic links: packaged only when asked -----------------
cp -r proj links
printf 'secret\n' > outside.txt
rm links/readme.txt && ln -s "$work/outside.txt" links/readme.txt
expect_status 1 "check of a project with a link" "$VELA" check links
grep -q "readme.txt\" is a symbolic link to $work/outside.txt" out.txt || fail "the link is not named: $(cat out.txt)"
expect_status 1 "build of a project with a link" "$VELA" build links -o links.pkg --no-stub --quiet
[ ! -e links.pkg ] || fail "a project with a link was built"
expect_status 0 "build --follow-links" "$VELA" build links -o links.pkg --no-stub --quiet --follow-links
grep -q "warning: .*readme.txt\" is a symbolic link" err.txt || fail "the followed link is not named: $(cat err.txt)"
[ "$("$VELA" cat links.pkg readme.txt)" = secret ] || fail "--follow-links did not package the link's file"
rm -r links links.pkg

# symbolic link loops: named as errors, never a crash, with or without --follow-links
for case in "unnamed:a" "named:readme.txt" "catalogue:German.clg"; do
  name=${case#*:}
  cp -r proj loops
  rm -f "loops/$name" && ln -s "$name.other" "loops/$name" && ln -s "$name" "loops/$name.other"
  for follow in "" --follow-links; do
    expect_status 1 "check of a project with a link loop ($case$follow)" "$VELA" check loops $follow
    grep -q "error: .*\"$name\" is a symbolic link that leads back to itself" out.txt ||
      fail "the loop $name is not named ($case$follow): $(cat out.txt)"
    expect_status 1 "build of a project with a link loop ($case$follow)" "$VELA" build loops -o loops.pkg --no-stub --quiet $follow
    [ ! -e loops.pkg ] || fail "a project with a link loop was built ($case$follow)"
  done
  rm -r loops
done

# every codec gives the same content back
for codec in bs lz store; do
  expect_status 0 "build --codec=$codec" "$VELA" build proj -o "pkg-$codec" --no-stub --codec=$codec --quiet
  expect_status 0 "verify --codec=$codec" "$VELA" verify "pkg-$codec"
  "$VELA" cat "pkg-$codec" readme.txt | cmp -s - proj/readme.txt || fail "codec $codec round trip"
done

# -j: the same package at every thread count (the time stamps pinned), and
# thread counts that are none refused
SOURCE_DATE_EPOCH=1 "$VELA" build proj -o pkg-j1 --no-stub --quiet -j 1 >/dev/null || fail "build -j 1"
SOURCE_DATE_EPOCH=1 "$VELA" build proj -o pkg-j4 --no-stub --quiet -j4 >/dev/null || fail "build -j4"
cmp -s pkg-j1 pkg-j4 || fail "-j 1 and -j4 give different packages"
expect_status 2 "build -j 0" "$VELA" build proj -o x.pkg --no-stub -j 0
expect_status 2 "build --jobs=x" "$VELA" build proj -o x.pkg --no-stub --jobs=x
SOURCE_DATE_EPOCH=soon expect_status 1 "build with a SOURCE_DATE_EPOCH that is no number" \
  "$VELA" build proj -o x.pkg --no-stub --quiet
[ ! -e x.pkg ] || fail "a refused build left x.pkg behind"

# --- usage errors and refused projects --------------------------------------
expect_status 2 "unknown command" "$VELA" frobnicate
expect_status 2 "unknown option" "$VELA" list pkg --bogus
expect_status 2 "build without -o" "$VELA" build proj
expect_status 1 "build without a stub" "$VELA" build proj -o x.exe
grep -q -- "--no-stub" err.txt || fail "the missing-stub message should name --no-stub"
expect_status 1 "build without the 64-bit stub" "$VELA" build proj -o x.exe --arch=x64
grep -q -- "vela-setup-x64.exe" err.txt || fail "the missing-stub message should name the 64-bit stub"
expect_status 2 "build for an unknown processor" "$VELA" build proj -o x.exe --arch=arm
expect_status 2 "build with --arch and --no-stub" "$VELA" build proj -o x.pkg --arch=x86 --no-stub
# A stub given by path goes in front of the package; the result reads as a package.
printf 'MZ stand-in stub' >stub.exe
expect_status 0 "build with --stub" "$VELA" build proj -o stubbed.exe --stub stub.exe --quiet
[ "$(head -c 16 stubbed.exe)" = "MZ stand-in stub" ] || fail "the stub does not start the installer"
expect_status 0 "verify an installer" "$VELA" verify stubbed.exe
cp -r proj bad && sed -i 's/^Main executable=0/Main executable=9/' bad/Vela.ini
expect_status 1 "build of a project with errors" "$VELA" build bad -o bad.pkg --no-stub
[ ! -e bad.pkg ] || fail "a refused build left bad.pkg behind"
expect_status 1 "verify of something that is not a package" "$VELA" verify proj/readme.txt

# --- add, rm, compact --------------------------------------------------------
cp pkg pkg2
printf 'extra' > extra.txt
expect_status 0 "add" "$VELA" add pkg2 extra.txt --name notes.txt --mark
"$VELA" cat pkg2 notes.txt | grep -q '^extra$' || fail "added entry content"
expect_status 0 "add again (replace)" "$VELA" add pkg2 proj/readme.txt --name notes.txt
size_before=$(stat -c %s pkg2)
expect_status 0 "compact" "$VELA" compact pkg2
[ "$(stat -c %s pkg2)" -lt "$size_before" ] || fail "compact did not drop the replaced body"
expect_status 0 "rm" "$VELA" rm pkg2 notes.txt
expect_status 1 "cat of a removed entry" "$VELA" cat pkg2 notes.txt
expect_status 1 "rm of a missing entry" "$VELA" rm pkg2 notes.txt
expect_status 0 "verify after add/rm/compact" "$VELA" verify pkg2
expect_status 1 "add to something that is not a package" "$VELA" add proj/readme.txt extra.txt
# A package that does not exist is made; one in a missing folder, or named by a
# dangling link, is not.
expect_status 0 "add to a missing package" "$VELA" add fresh.pkg extra.txt
"$VELA" cat fresh.pkg extra.txt | grep -q '^extra$' || fail "the new package's entry"
expect_status 1 "add to a package in a missing folder" "$VELA" add nowhere/fresh.pkg extra.txt
grep -q "nowhere/fresh.pkg: cannot make the package" err.txt || fail "no message for the missing folder: $(cat err.txt)"
ln -s "$work/nowhere/target.pkg" dangling.pkg
expect_status 1 "add through a dangling link" "$VELA" add dangling.pkg extra.txt
[ ! -e nowhere ] || fail "a folder was made for the dangling link"
cmp -s proj/readme.txt out/readme.txt || fail "a refused add changed its target"

# --- hostile entry names: never written outside the folder -------------------
cp pkg hostile
# Device names as Windows reads them, whatever the case, extension or spaces
# before it, and a name of 250 bytes, which fits a folder (its temporary name
# while it is written must fit too).
long_name=$(printf 'l%.0s' $(seq 246)).txt
for name in '../escaped.txt' 'sub/inner.txt' 'sub\inner.txt' 'C:drive.txt' 'CON' 'nul.txt' '..' 'plain.txt' \
    'CONIN$' 'conout$.log' 'COM0' 'COM¹' 'lpt².txt' 'NUL .txt' "$long_name"; do
  "$VELA" add hostile extra.txt --name "$name" >/dev/null 2>&1 || fail "add --name '$name'"
done
mkdir -p jail/inside
expect_status 1 "extract with hostile names" "$VELA" extract hostile -C jail/inside
[ -f jail/inside/plain.txt ] || fail "the plain name was not extracted"
[ -f "jail/inside/$long_name" ] || fail "the 250-byte name was not extracted"
for device in 'CONIN$' 'conout$.log' 'COM0' 'COM¹' 'lpt².txt' 'NUL .txt'; do
  [ ! -e "jail/inside/$device" ] || fail "the device name $device was extracted"
done
[ ! -e jail/escaped.txt ] && [ ! -e escaped.txt ] || fail "an entry escaped the folder"
[ -z "$(find jail -mindepth 2 -not -path 'jail/inside' -not -name '*.txt' -not -name '*.ini' -not -name '*.bmp' -not -name '*.clg' -not -name '*.exe' | head -n 1)" ] || fail "unexpected files: $(find jail)"
[ ! -e jail/inside/sub ] || fail "a subfolder was created for sub/inner.txt"
grep -q "not a plain file name" err.txt || fail "no message for hostile names"

# --- damaged packages ---------------------------------------------------------
cp pkg damaged
offset=$("$VELA" list damaged --json | awk '/"name": "readme.txt"/{f=1} f && /"offset"/{gsub(/[^0-9]/,""); print; exit}')
printf '\x55\xaa' | dd of=damaged bs=1 seek=$((offset + 100)) conv=notrunc status=none
expect_status 1 "verify of a damaged package" "$VELA" verify damaged
grep -q -E '^(damaged stream|checksum failure) +readme.txt' out.txt || fail "damaged entry not named: $(cat out.txt)"
grep -q -E '^ok +Vela.ini' out.txt || fail "the undamaged entries should still be checked"
expect_status 1 "extract of a damaged entry" "$VELA" extract damaged readme.txt -C jail
[ ! -e jail/readme.txt ] || fail "a damaged entry was extracted"
head -c 100 pkg > truncated
expect_status 1 "verify of a truncated package" "$VELA" verify truncated

# --- outputs that are links or special files ---------------------------------
mkdir outputs && cd outputs
mkfifo fifo
mkdir folder
[ "$(id -u)" -eq 0 ] && mknod device c 1 3   # a null device of the test's own
while read -r special; do
  [ -e "$special" ] || continue
  expect_status 1 "build -o $special" timeout 20 "$VELA" build ../proj -o "$special" --no-stub --quiet
  grep -q "$special: not a regular file" "$work/err.txt" || fail "build -o $special: '$(cat "$work/err.txt")'"
  [ ! -f "$special" ] || fail "build -o $special replaced it with a regular file"
done <<'TABLE'
fifo
folder
device
TABLE
echo old > real.pkg && ln -s real.pkg link.pkg
expect_status 0 "build -o a link" "$VELA" build ../proj -o link.pkg --no-stub --quiet
[ -L link.pkg ] || fail "build -o a link replaced the link"
"$VELA" verify real.pkg --quiet >/dev/null 2>&1 || fail "build -o a link did not replace the link's target"
echo victim > victim && ln -s victim out.bin.vela-part && ln -s out.bin out.link
head -c 300000 /dev/zero > plain.bin
"$VELA" compress --codec=lz plain.bin zeros.lz || fail "compress for the link checks"
expect_status 0 "decompress beside a planted link" "$VELA" decompress --codec=lz zeros.lz out.bin
[ "$(cat victim)" = victim ] || fail "decompress wrote through a planted link"
expect_status 0 "decompress to a link" "$VELA" decompress --codec=lz zeros.lz out.link
[ -L out.link ] && cmp -s out.bin plain.bin || fail "decompress to a link did not replace the link's target"
[ -z "$(ls -A | grep '\.new-')" ] || fail "temporary files were left: $(ls -A)"
cd "$work"

# --- sources that are not files are refused at once --------------------------
mkfifo source.fifo
mkdir source.dir
ln -sf extra.txt source.link
cp pkg sources.pkg
cp sources.pkg sources.before
while read -r source; do
  expect_status 1 "add $source" timeout 20 "$VELA" add sources.pkg "$source" --name x.bin
  grep -q "$source: not a regular file" err.txt || fail "add $source: '$(cat err.txt)'"
  cmp -s sources.pkg sources.before || fail "a refused add of $source changed the package"
done <<'TABLE'
/dev/zero
source.fifo
source.dir
TABLE
[ -z "$(ls -A | grep '^\.sources\.pkg')" ] || fail "a refused add left a temporary file"
expect_status 0 "add through a link to a file" "$VELA" add sources.pkg source.link

# --- interrupted or killed politely, no temporary file stays ----------------
head -c 30000000 /dev/urandom | od -An -tx1 > slow.txt   # takes a while to compress
for signal in INT TERM HUP; do
  cp pkg signalled.pkg
  # A shell starts background commands with SIGINT ignored (which vela keeps
  # ignoring); the command gets the default handling back first.
  python3 -c 'import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL); os.execv(sys.argv[1], sys.argv[1:])' \
    "$VELA" add signalled.pkg slow.txt >/dev/null 2>&1 &
  adder=$!
  for _ in $(seq 1 100); do
    [ -n "$(ls -A | grep '^\.signalled\.pkg\.new-')" ] && break
    sleep 0.05
  done
  [ -n "$(ls -A | grep '^\.signalled\.pkg\.new-')" ] || fail "SIG$signal: add made no temporary file to interrupt"
  kill -s "$signal" "$adder"
  wait "$adder"
  status=$?
  [ "$status" -gt 128 ] || fail "SIG$signal: add ended with $status, not by the signal"
  [ -z "$(ls -A | grep '^\.signalled')" ] || fail "SIG$signal: a temporary file was left: $(ls -A | grep '^\.signalled')"
  cmp -s pkg signalled.pkg || fail "SIG$signal: the package changed"
done
rm -f slow.txt signalled.pkg

# --- new files take the umask's mode, replaced ones keep theirs --------------
mkdir -p modes.out
while read -r mask want; do
  rm -rf modes.pkg modes.out/*
  (umask "$mask" && "$VELA" build proj -o modes.pkg --no-stub --quiet >/dev/null && "$VELA" extract modes.pkg readme.txt -C modes.out) ||
    fail "build and extract under umask $mask"
  [ "$(stat -c %a modes.pkg)" = "$want" ] || fail "umask $mask: the package has mode $(stat -c %a modes.pkg), expected $want"
  [ "$(stat -c %a modes.out/readme.txt)" = "$want" ] || fail "umask $mask: the extracted file has mode $(stat -c %a modes.out/readme.txt), expected $want"
done <<'TABLE'
022 644
077 600
002 664
TABLE
chmod 640 modes.pkg
(umask 022 && "$VELA" add modes.pkg extra.txt >/dev/null) || fail "add to modes.pkg"
[ "$(stat -c %a modes.pkg)" = 640 ] || fail "add changed the package's mode to $(stat -c %a modes.pkg)"

# --- a refused change says what failed --------------------------------------
# As root, permissions are tested as an ordinary user (setpriv), where present.
as_user=()
if [ "$(id -u)" -eq 0 ] && check_tool setpriv "refused changes as an ordinary user"; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
if [ "$(id -u)" -ne 0 ] || [ ${#as_user[@]} -gt 0 ]; then
  mkdir -p locked/ro-package locked/ro-folder
  cp pkg locked/ro-package/pkg && chmod 444 locked/ro-package/pkg && chmod 777 locked/ro-package
  cp pkg locked/ro-folder/pkg && chmod 666 locked/ro-folder/pkg && chmod 555 locked/ro-folder
  cp extra.txt locked/extra.txt && chmod 755 "$work" locked && chmod 644 locked/extra.txt
  while read -r where why; do
    cp "locked/$where/pkg" locked.before 2>/dev/null
    expect_status 1 "add to a $where" "${as_user[@]}" "$VELA" add "locked/$where/pkg" locked/extra.txt
    grep -q "locked/$where/pkg: .*$why" err.txt || fail "add to a $where does not say what failed: '$(cat err.txt)'"
    cmp -s "locked/$where/pkg" locked.before || fail "a refused add to a $where changed it"
    [ "$(ls -A "locked/$where")" = pkg ] || fail "add to a $where left files: $(ls -A "locked/$where")"
  done <<'TABLE'
ro-package read-only
ro-folder beside it
TABLE
  chmod 755 locked/ro-folder
fi

# --- the package records its texts' code page --------------------------------
# Entry names stay readable without --codepage; a package without the record
# (as every package built before it) reads as before, in the code page given.
privet=$'\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82.txt'       # "Привет.txt" in UTF-8
printf 'hi' > "$privet"
while read -r cp flags; do
  rm -f "cp$cp.pkg"
  "$VELA" add "cp$cp.pkg" "$privet" --codepage="$cp" >/dev/null 2>&1 || fail "add to a new package in code page $cp"
  [ "$(tail -c 4 "cp$cp.pkg" | od -An -tx1 | tr -d ' \n')" = "$flags" ] \
    || fail "code page $cp: trailer flags $(tail -c 4 "cp$cp.pkg" | od -An -tx1), expected $flags"
  "$VELA" list "cp$cp.pkg" >out.txt 2>&1 && grep -qF "$privet" out.txt || fail "code page $cp: list without --codepage: $(cat out.txt)"
  "$VELA" cat "cp$cp.pkg" "$privet" >out.txt 2>&1 && [ "$(cat out.txt)" = hi ] || fail "code page $cp: cat by the UTF-8 name"
  expect_status 2 "code page $cp: a --codepage that contradicts the record" "$VELA" list "cp$cp.pkg" --codepage=1253
  grep -q "code page $cp" err.txt || fail "the contradiction should name the recorded code page: $(cat err.txt)"
  # A second name goes in the recorded code page, whatever the default.
  "$VELA" add "cp$cp.pkg" extra.txt --name "2$privet" >/dev/null 2>&1 || fail "code page $cp: add a second name"
  "$VELA" list "cp$cp.pkg" 2>&1 | grep -qF "2$privet" || fail "code page $cp: the second name is not shown right"
done <<'TABLE'
1251 0503e304
65001 0503e9fd
TABLE
# A new package is UTF-8 unless told otherwise; a catalogue written in code page
# 1252 is then refused at its line, and builds with --codepage=1252.
[ "$(tail -c 4 pkg | od -An -tx1 | tr -d ' \n')" = 0503e9fd ] || fail "vela build should record UTF-8 by default"
cp -r proj latin
printf '[Main]\r\ncaption=Caf\xe9\r\n' > latin/French.clg
expect_status 1 "a catalogue in code page 1252, built as UTF-8" "$VELA" build latin -o latin.pkg --no-stub --quiet
grep -q 'French.clg:2.*not valid UTF-8.*--codepage' err.txt || fail "the refusal should name the line and --codepage: $(cat err.txt)"
expect_status 0 "the same catalogue with --codepage=1252" "$VELA" build latin -o latin.pkg --no-stub --quiet --codepage=1252
"$VELA" cat latin.pkg French.clg | grep -q $'Caf\xe9' || fail "the 1252 catalogue should keep its bytes"
# The same package with its record cleared: the old reading, by --codepage.
cp cp1251.pkg unrecorded.pkg
printf '\x05\x03\x00\x00' | dd of=unrecorded.pkg bs=1 seek=$(( $(stat -c %s unrecorded.pkg) - 4 )) conv=notrunc 2>/dev/null
expect_status 0 "verify a package without the record" "$VELA" verify unrecorded.pkg
"$VELA" list unrecorded.pkg --codepage=1251 2>&1 | grep -qF "$privet" || fail "a package without the record, --codepage=1251"
"$VELA" list unrecorded.pkg 2>&1 | grep -qF "$privet" && fail "a package without the record should read in 1252 by default"
expect_status 1 "a name a UTF-8 package cannot hold" "$VELA" add cp65001.pkg extra.txt --name $'bad\xff.txt'
grep -q "not valid UTF-8" err.txt || fail "the refusal should say the name is not UTF-8: $(cat err.txt)"

# --- control characters in names never reach the terminal raw ---------------
cp pkg controls
for name in $'\e[31mred.txt' $'line\nFORGED.txt' $'bell\a\x7f.txt'; do
  "$VELA" add controls extra.txt --name "$name" >/dev/null 2>&1 || fail "add a name with control characters"
done
# A C1 control (CSI) is a character like any other to a UTF-8 package, shown
# escaped below; a package in code page 1252 cannot hold it, and the refusal
# names it escaped.
"$VELA" add controls extra.txt --name $'c1\xc2\x9b31m.txt' >/dev/null 2>&1 || fail "add a name with a C1 control"
"$VELA" build proj -o ansi.pkg --no-stub --quiet --codepage=1252 >/dev/null 2>&1 || fail "build a package in code page 1252"
"$VELA" add ansi.pkg extra.txt --name $'c1\xc2\x9b31m.txt' >out.txt 2>err.txt
grep -q 'c1\\x9b31m.txt' err.txt || fail "a refused name with a C1 control is not shown escaped: $(cat -v err.txt)"
mkdir -p controls.out
while read -r what; do
  case $what in
    list) "$VELA" list controls >out.txt 2>err.txt ;;
    verify) "$VELA" verify controls >out.txt 2>err.txt ;;
    extract) "$VELA" extract controls -C controls.out >out.txt 2>err.txt ;;
  esac
  if LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]\|\xc2[\x80-\x9f]' out.txt err.txt; then
    fail "$what prints control characters raw: $(cat -v out.txt err.txt | head -c 300)"
  fi
  ! grep -q '^FORGED' out.txt err.txt || fail "$what lets a name forge a line"
done <<'TABLE'
list
verify
extract
TABLE
grep -q 'line\\x0aFORGED.txt' <("$VELA" list controls) || fail "list does not show an escaped line feed"
grep -q 'c1\\x9b31m.txt' <("$VELA" list controls) || fail "list does not show an escaped C1 control"

# --- JSON output is valid JSON whatever bytes names and paths hold -----------
bad=$'odd\xff\xc0\x80\xed\xa0\x80'   # a stray byte, an overlong NUL, a surrogate
cp -r proj "$bad"
cp ansi.pkg "$bad.pkg"   # an ANSI package takes any byte in a name
"$VELA" add "$bad.pkg" extra.txt --name "$bad.txt" >/dev/null 2>&1 || fail "add a non-UTF-8 name"
while read -r what; do
  case $what in
    list) expect_status 0 "list --json, non-UTF-8" "$VELA" list "$bad.pkg" --json ;;
    build) expect_status 0 "build --json, non-UTF-8" "$VELA" build "$bad" -o "$bad.out" --no-stub --json ;;
  esac
  python3 -c 'import json,sys; json.load(open(sys.argv[1], encoding="utf-8"))' out.txt 2>"$work/json-err.txt" ||
    fail "$what --json with non-UTF-8 bytes is not valid JSON: $(head -c 200 "$work/json-err.txt")"
done <<'TABLE'
list
build
TABLE
"$VELA" list "$bad.pkg" --json | grep -q '"nameHex": "6f6464ffc080eda080' || fail "list --json lost the raw name bytes"

# --- lengths the data cannot back: memory follows the data, not the header --
# measure COMMAND...: runs it; its status goes into peak_status and its peak
# resident memory in KiB into peak.
measure() {
  /usr/bin/time -f %M -o "$work/peak.txt" "$@" >"$work/out.txt" 2>"$work/err.txt"
  peak_status=$?
  peak=$(tail -n 1 "$work/peak.txt")
}
head -c 300000 /dev/zero > zeros
"$VELA" compress --codec=bs zeros zeros.bs && "$VELA" compress --codec=lz zeros zeros.lz || fail "compress zeros"
# A version-4 package with one plain 48-byte record: a real body (or two stray
# bytes) declaring 4 GiB - 1 bytes.
forged_package() {  # body-file flags output
  python3 - "$@" <<'PY'
import struct, sys
body = open(sys.argv[1], "rb").read()
record = b"big".ljust(24, b"\0") + struct.pack("<6I", 0, len(body), 0xFFFFFFFF, 0, 0, int(sys.argv[2]))
directory = struct.pack("<I", 1) + record
trailer = b"sRBV" + struct.pack("<Ii I", len(body), -(len(directory) + 16), 4)
open(sys.argv[3], "wb").write(body + directory + trailer)
PY
}
printf 'xy' > stray
while read -r body flags what; do
  forged_package "$body" "$flags" forged || fail "forge $what"
  measure "$VELA" verify forged
  [ "$peak_status" -eq 1 ] || fail "verify of a 4 GiB $what entry: exit $peak_status, expected 1"
  [ "$peak" -lt 400000 ] || fail "verify of a 4 GiB $what entry took $peak KiB"
  grep -q big out.txt err.txt || fail "verify of a 4 GiB $what entry does not name it"
done <<'TABLE'
zeros.bs 5 block-sorting
zeros.lz 1 LZ
stray 5 block-sorting-garbage
stray 0 raw
TABLE
# A real body that expands far (300,000 zero bytes in a few dozen) still reads whole.
cp pkg zeros.pkg
"$VELA" add zeros.pkg zeros --codec=bs >/dev/null || fail "add a highly compressible file"
"$VELA" cat zeros.pkg zeros | cmp -s - zeros || fail "a body that expands far does not read back whole"
expect_status 0 "verify a package with a body that expands far" "$VELA" verify zeros.pkg
: > empty
measure "$VELA" decompress --codec=lz --size=1000000000 empty decoded
[ "$peak_status" -eq 1 ] && [ "$peak" -lt 400000 ] || fail "decompress --size of an empty input: exit $peak_status, $peak KiB"
[ ! -e decoded ] || fail "a failed decompress left its output"
expect_status 0 "decompress --size, exact" "$VELA" decompress --codec=bs --size=300000 zeros.bs decoded
cmp -s zeros decoded || fail "decompress --size changed the content"
# To standard output a damaged stream has given part of its content: said so;
# with --size nothing is written.
head -c 2000000 /dev/urandom | od -An -tx1 > text.in
"$VELA" compress text.in text.bs || fail "compress text.in"
head -c $(($(stat -c %s text.bs) / 2)) text.bs > half.bs
expect_status 1 "decompress of a cut stream to standard output" "$VELA" decompress half.bs
grep -q "already written to standard output" err.txt || fail "a partial standard output is not said: $(cat err.txt)"
expect_status 1 "decompress --size of a cut stream to standard output" "$VELA" decompress --size=$(stat -c %s text.in) half.bs
[ ! -s out.txt ] || fail "decompress --size wrote part of a cut stream to standard output"
rm -f text.in text.bs half.bs
expect_status 1 "decompress --size, smaller than the stream" "$VELA" decompress --codec=bs --size=1000 zeros.bs decoded
grep -q "holds 300000 bytes, not 1000" err.txt || fail "a short --size is not reported: $(cat err.txt)"

# --- records whose bodies overlap: damage that compaction would multiply ---
# 100 records of one real 100,000-byte body, each reading back sound alone.
head -c 100000 /dev/urandom > shared
"$VELA" add shared.pkg shared --codec=store >/dev/null || fail "add shared"
checksum=$("$VELA" list shared.pkg --json | python3 -c 'import json, sys; print(json.load(sys.stdin)["entries"][0]["checksum"])')
python3 - shared overlapping "$checksum" <<'PY'
import struct, sys
body = open(sys.argv[1], "rb").read()
crc = int(sys.argv[3])
records = b""
names = [b"copy%03d" % i for i in range(100)]
for name in names:
    records += name.ljust(24, b"\0") + struct.pack("<6I", 0, len(body), len(body), crc, 0, 0)
directory = struct.pack("<I", len(names)) + records
trailer = b"sRBV" + struct.pack("<Ii I", len(body), -(len(directory) + 16), 4)
open(sys.argv[2], "wb").write(body + directory + trailer)
PY
size_before=$(stat -c %s overlapping)
expect_status 1 "verify of overlapping bodies" "$VELA" verify overlapping
[ "$(grep -c '^overlapping body' out.txt)" -eq 99 ] || fail "verify should name 99 records sharing the first one's body: $(head -n 3 out.txt)"
grep -q "copy001  (shares stored bytes with copy000)" out.txt || fail "verify does not say what is shared: $(head -n 3 out.txt)"
expect_status 1 "compact of overlapping bodies" "$VELA" compact overlapping
grep -q "overlap" err.txt || fail "compact does not say why: $(cat err.txt)"
[ "$(stat -c %s overlapping)" -eq "$size_before" ] || fail "compact changed a package with overlapping bodies"
rm -f shared shared.pkg overlapping

# --- fault injection: a build never damages the package it replaces ---------
if check_tool strace "a build killed or out of disk at every write"; then
  "$VELA" build proj -o target --no-stub --quiet >/dev/null
  cp target target.orig
  echo "more" >> proj/readme.txt
  writes=$(strace -f -qq -e trace=write -o strace.log "$VELA" build proj -o target2 --no-stub --quiet >/dev/null 2>&1; grep -c 'write(' strace.log)
  rm -f target2
  for n in $(seq 1 "$writes"); do
    ( strace -f -qq -o /dev/null -e inject=write:signal=KILL:when=$n "$VELA" build proj -o target --no-stub --quiet >/dev/null 2>&1 ) 2>/dev/null
    "$VELA" verify target --quiet >/dev/null 2>&1 || fail "killed at write $n: target does not verify"
    cmp -s target target.orig || "$VELA" cat target readme.txt | cmp -s - proj/readme.txt || fail "killed at write $n: target is neither old nor new"
    cp target.orig target
    rm -f .target.* target.tmp* 2>/dev/null
  done
  for n in $(seq 1 "$writes"); do
    before=$(ls -A | wc -l)
    strace -f -qq -o /dev/null -e inject=write:error=ENOSPC:when=$n "$VELA" build proj -o target --no-stub --quiet >/dev/null 2>err.txt
    status=$?
    if [ $status -ne 0 ]; then
      grep -q "(the disk is full)" err.txt || fail "full disk at write $n: the message does not say so: $(cat err.txt)"
      cmp -s target target.orig || fail "full disk at write $n: the old target changed"
      [ "$(ls -A | wc -l)" -eq "$before" ] || fail "full disk at write $n: a temporary file was left: $(ls -A)"
    else
      "$VELA" verify target --quiet >/dev/null 2>&1 || fail "full disk at write $n reported success, but target does not verify"
      cp target.orig target
    fi
  done
  # A full disk under add and the codec commands is said to be one.
  head -c 300000 /dev/urandom | od -An -tx1 > noise.txt
  cp target target.add
  writes=$(strace -f -qq -e trace=write -o strace.log "$VELA" add target.add noise.txt >/dev/null 2>&1; grep -c 'write(' strace.log)
  for n in $(seq 1 "$writes"); do
    cp target target.add
    strace -f -qq -o /dev/null -e inject=write:error=ENOSPC:when=$n "$VELA" add target.add noise.txt >/dev/null 2>err.txt
    status=$?
    if [ $status -eq 1 ]; then
      grep -q "(the disk is full)" err.txt || fail "add with a full disk at write $n: $(cat err.txt)"
    elif [ $status -eq 0 ]; then
      "$VELA" verify target.add --quiet >/dev/null 2>&1 || fail "full disk at write $n of add reported success, but the package does not verify"
    fi
  done
  rm -f target.add
  "$VELA" compress noise.txt noise.bs
  for command in "compress noise.txt" "decompress noise.bs"; do
    $VELA $command /dev/full >/dev/null 2>err.txt && fail "$command to /dev/full succeeded"
    grep -q "(the disk is full)" err.txt || fail "$command to /dev/full: $(cat err.txt)"
  done
  rm -f noise.*
  echo "fault injection: $writes writes swept (kill and full disk)"
fi

# --- threads: the same stream and the same bytes, damage reported alike ------
seq 1 400000 > lines                                    # 2.7 MB: three blocks
"$VELA" compress -j1 lines lines.j1 && "$VELA" compress -j 2 lines lines.j2 || fail "compress -j"
cmp -s lines.j1 lines.j2 || fail "compress -j2 wrote another stream than -j1"
for j in 1 2; do
  rm -f decoded
  expect_status 0 "decompress -j$j" "$VELA" decompress -j$j lines.j2 decoded
  cmp -s lines decoded || fail "decompress -j$j changed the content"
  "$VELA" decompress -j$j --size="$(stat -c %s lines)" lines.j2 | cmp -s - lines || fail "decompress -j$j --size to standard output"
  head -c 250000 lines.j2 > cut.bs                    # ends in the second block
  rm -f decoded
  expect_status 1 "decompress -j$j of a cut stream" "$VELA" decompress -j$j cut.bs decoded
  grep -q "Compressed stream EOF" err.txt || fail "decompress -j$j of a cut stream: $(cat err.txt)"
  [ ! -e decoded ] || fail "decompress -j$j of a cut stream left its output"
done
expect_status 2 "decompress -j0" "$VELA" decompress -j0 lines.j2 decoded

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "cli_test: all checks passed"
