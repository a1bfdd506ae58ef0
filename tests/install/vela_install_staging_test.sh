#!/usr/bin/env bash
# vela install into a staging root: exit status, report and what lands on the
# staged machine, for a good package, a damaged one, a refused script and wrong usage.
#   vela_install_staging_test.sh VELA MAKE_TEST_PACKAGE
set -u
vela=$1
make_package=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$work/p"
printf 'MZ tool' >"$work/p/tool.exe"
printf 'MZ uninstaller' >"$work/p/uninst.exe"
script='[General]\nProduct name=Staged\nRegistry key=Software\\Staged\nDefault folder=C:\\Program Files\\Staged\nDefault program folder=Staged\nNumber of files=2\n[0]\nName=tool.exe\nCreate name=tool.exe\nShortcut name=Tool\nCan uninstall=1\n[1]\nName=uninst.exe\nCreate name=uninst.exe\nCan uninstall=1\n'
printf "$script" >"$work/p/Vela.ini"
"$make_package" "$work/good.pkg" "Vela.ini=$work/p/Vela.ini" "tool.exe=$work/p/tool.exe" "uninst.exe=$work/p/uninst.exe" ||
    fail "writing the package"

# Installed, with the group and folder given.
"$vela" install "$work/good.pkg" --root "$work/m1" --dir 'D:/x' --startup >"$work/out.txt" 2>&1
[ $? = 1 ] || fail "drive D: does not exist on the staged machine: the files must fail"
# The uninstaller is written first; without it nothing else is, or registered.
grep -q "^Failures (2)" "$work/out.txt" && grep -q "nothing was installed: the uninstaller could not be written" \
    "$work/out.txt" || { cat "$work/out.txt"; fail "the uninstaller must fail, and with it the installation"; }
grep -q "^Registry values (0)" "$work/out.txt" || { cat "$work/out.txt"; fail "registered without an uninstaller"; }
"$vela" install "$work/good.pkg" --root "$work/m1" --group 'Tools\Staged' --startup --user anna >"$work/out.txt" 2>&1 ||
    { cat "$work/out.txt"; fail "good package not installed"; }
[ "$(cat "$work/m1/drive_c/Program Files/Staged/tool.exe")" = "MZ tool" ] || fail "tool.exe not in place"
[ -f "$work/m1/drive_c/users/anna/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Tools/Staged/Tool.lnk" ] ||
    fail "no group shortcut"
[ -f "$work/m1/drive_c/users/anna/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Startup/Tool.lnk" ] ||
    fail "no start-up shortcut"
# The registry file is a Unicode export, as the registry editor writes one.
registry_text() { iconv -f UTF-16 -t UTF-8 "$1" | tr -d '\r'; }
[ "$(head -c 2 "$work/m1/registry.reg" | od -An -tx1 | tr -d ' ')" = fffe ] || fail "registry.reg: no UTF-16 byte order mark"
[ "$(registry_text "$work/m1/registry.reg" | head -n 1)" = "Windows Registry Editor Version 5.00" ] || fail "registry.reg header"
registry_text "$work/m1/registry.reg" |
    grep -q -F '"UninstallString"="\"C:\\Program Files\\Staged\\uninst.exe\" Software\\Staged"' ||
    fail "uninstall string"

# A package of code page 1251 (no record; --codepage says it): the staged
# machine shows its real names in UTF-8, in the registry file and in the
# shortcut (its UTF-16 texts), and a second run finds them again.
mkdir -p "$work/ru"
printf '[General]\nProduct name=Вела\nRegistry key=Software\\Вела\nDefault folder=C:\\Program Files\\Вела Демо\nDefault program folder=Вела\nNumber of files=2\n[0]\nName=tool.exe\nCreate name=Прочти меня.exe\nShortcut name=Вела\nCan uninstall=1\n[1]\nName=uninst.exe\nCreate name=uninst.exe\nCan uninstall=1\n' |
    iconv -f UTF-8 -t CP1251 >"$work/ru/Vela.ini"
"$make_package" "$work/ru.pkg" "Vela.ini=$work/ru/Vela.ini" "tool.exe=$work/p/tool.exe" "uninst.exe=$work/p/uninst.exe" ||
    fail "writing the 1251 package"
for round in 1 2; do
    "$vela" install "$work/ru.pkg" --codepage=1251 --root "$work/m-ru" --user 'Анна' >"$work/out.txt" 2>&1 ||
        { cat "$work/out.txt"; fail "the 1251 package, round $round"; }
done
[ "$(cat "$work/m-ru/drive_c/Program Files/Вела Демо/Прочти меня.exe")" = "MZ tool" ] ||
    fail "the 1251 names are not UTF-8 on the host: $(find "$work/m-ru/drive_c/Program Files")"
[ "$(find "$work/m-ru/drive_c/Program Files" | wc -l)" = 4 ] || fail "the second round made other names: $(find "$work/m-ru/drive_c/Program Files")"
link="$work/m-ru/drive_c/users/Анна/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Вела/Вела.lnk"
[ -f "$link" ] || fail "no shortcut under its real name: $(find "$work/m-ru/drive_c/users")"
printf 'C:\Program Files\Вела Демо\Прочти меня.exe' | iconv -f UTF-8 -t UTF-16LE >"$work/target16"
grep -q -F -f <(od -An -tx1 -v "$work/target16" | tr -d ' \n') <(od -An -tx1 -v "$link" | tr -d ' \n') ||
    fail "the shortcut does not hold its target in UTF-16"
registry=$(registry_text "$work/m-ru/registry.reg")
echo "$registry" | grep -q -F '[HKEY_LOCAL_MACHINE\SOFTWARE\Вела]' || fail "the product key's name: $registry"
echo "$registry" | grep -q -F '"Path"="C:\\Program Files\\Вела Демо\\"' || fail "the Path value: $registry"
[ "$(echo "$registry" | grep -c -F '"Path"=')" = 1 ] || fail "the second round wrote a second key: $registry"

# Folders an installation cannot be made in (or removed from) are refused before
# anything is written: given with --dir, or as the script's default.
for dir in relfolder 'C:\Program Files' 'C:\' 'C:\Users\anna'; do
    "$vela" install "$work/good.pkg" --root "$work/m-refused" --dir "$dir" >"$work/out.txt" 2>&1
    [ $? = 2 ] || { cat "$work/out.txt"; fail "--dir '$dir' must be refused as wrong usage"; }
    grep -q "^vela: install: --dir " "$work/out.txt" || { cat "$work/out.txt"; fail "--dir '$dir': no reason"; }
    [ ! -e "$work/m-refused" ] || fail "--dir '$dir' wrote to the staged machine"
done
printf "${script/Default folder=C:\\\\Program Files\\\\Staged/Default folder=relfolder}" >"$work/p/rel.ini"
grep -q '^Default folder=relfolder' "$work/p/rel.ini" || fail "writing the relative script"
"$make_package" "$work/rel.pkg" "Vela.ini=$work/p/rel.ini" "tool.exe=$work/p/tool.exe" "uninst.exe=$work/p/uninst.exe" ||
    fail "writing the relative package"
"$vela" install "$work/rel.pkg" --root "$work/m-refused" >"$work/out.txt" 2>&1
[ $? = 1 ] || { cat "$work/out.txt"; fail "a relative default folder must be refused"; }
grep -q 'Default folder" "relfolder" is not an absolute path' "$work/out.txt" || { cat "$work/out.txt"; fail "no reason for the default folder"; }
[ ! -e "$work/m-refused" ] || fail "a relative default folder wrote to the staged machine"

# JSON report.
"$vela" install "$work/good.pkg" --root "$work/m2" --json >"$work/out.json" || fail "--json install"
python3 - "$work/out.json" <<'PY' || fail "JSON report"
import json, sys
r = json.load(open(sys.argv[1]))
assert r["success"] and not r["refused"], r
p = r["progress"]
assert p[0] == 0 and p[-1] == 100 and all(a < b for a, b in zip(p, p[1:])), p
# The uninstaller first: it is written before the product's files.
assert r["files"] == ["C:\\Program Files\\Staged\\uninst.exe", "C:\\Program Files\\Staged\\tool.exe"], r["files"]
assert r["registry"][0] == {"key": "HKEY_LOCAL_MACHINE\\Software\\Staged", "name": "Vela record",
                            "value": "1", "written": True}, r["registry"][0]
assert r["registry"][1] == {"key": "HKEY_LOCAL_MACHINE\\Software\\Staged", "name": "Path",
                            "value": "C:\\Program Files\\Staged\\", "written": True}, r["registry"][1]
PY

# A damaged entry: not written, reported, exit 1.
python3 - "$work/good.pkg" "$work/bad.pkg" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
at = data.find(b"MZ tool")
data[at + 3] ^= 0x20
open(sys.argv[2], "wb").write(data)
PY
"$vela" install "$work/bad.pkg" --root "$work/m3" >"$work/out.txt" 2>&1
[ $? = 1 ] || { cat "$work/out.txt"; fail "damaged package must fail"; }
grep -q "checksum" "$work/out.txt" || { cat "$work/out.txt"; fail "no checksum failure"; }
[ ! -e "$work/m3/drive_c/Program Files/Staged/tool.exe" ] || fail "damaged file written"

# A refused script: nothing written.
printf "${script/Registry key=Software\\\\Staged/Registry key=}" >"$work/p/Vela.ini"
"$make_package" "$work/refused.pkg" "Vela.ini=$work/p/Vela.ini" "tool.exe=$work/p/tool.exe" "uninst.exe=$work/p/uninst.exe"
"$vela" install "$work/refused.pkg" --root "$work/m4" >"$work/out.txt" 2>&1
[ $? = 1 ] || { cat "$work/out.txt"; fail "refused script must fail"; }
grep -q "Registry key" "$work/out.txt" || { cat "$work/out.txt"; fail "refusal does not name the key"; }
[ -z "$(find "$work/m4" -type f)" ] || fail "a refused script wrote something"

# Wrong usage.
"$vela" install "$work/good.pkg" >/dev/null 2>&1
[ $? = 2 ] || fail "without --root on Linux: usage error"
"$vela" install "$work/good.pkg" --root "$work/m5" --lang Klingon >/dev/null 2>&1
[ $? = 2 ] || fail "unknown language: usage error"
for user in .. . 'a/b' 'a\b' ''; do
  "$vela" install "$work/good.pkg" --root "$work/m6" --user "$user" >/dev/null 2>&1
  [ $? = 2 ] || fail "--user '$user': usage error"
done
[ ! -e "$work/m6" ] || fail "a refused --user wrote something"
echo PASS
