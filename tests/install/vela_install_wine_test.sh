#!/usr/bin/env bash
# vela.exe build and vela.exe install of a small package on the (Wine) machine
# itself, without a staging root, then the machine looked at from outside: the
# registry with "reg query" in the same prefix, the files and shortcuts on its
# drive C.
#   vela_install_wine_test.sh VELA_EXE READ_LINK_EXE
set -u
vela=$1
read_link=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/wine_env.sh"
[ -f "$WINEPREFIX/system.reg" ] || "$root/scripts/wine_prefix.sh" >/dev/null || exit 1

# reg runs with the loader's own width; a 32-bit reg (where the 32-bit loader
# runs) reads a 64-bit vela.exe's HKLM\Software only when asked for that view.
view=/reg:32
file -b "$vela" | grep -q "PE32+" && view=/reg:64

work=$(mktemp -d)
unique=$$
key="Software\\VelaTest\\Exe$unique"
product="VelaTest Exe $unique"
folder="C:\\VelaTest\\Exe $unique"
group="VelaTest Exe $unique"
uninstall="HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product"
drive_c="$WINEPREFIX/drive_c"
# Wine takes command-line arguments and file names in the locale's code page (1251).
cp1251() { printf '%s' "$1" | iconv -f utf-8 -t cp1251; }
ru_product="Пример программы $unique"
ru_class="VelaTest.Документ$unique"
ru_extension=".прм$unique"
cleanup() {
    "$VELA_WINE" reg delete "HKLM\\Software\\VelaTest" /f $view >/dev/null 2>&1
    "$VELA_WINE" reg delete "$uninstall" /f $view >/dev/null 2>&1
    "$VELA_WINE" reg delete "$(cp1251 "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$ru_product")" /f $view >/dev/null 2>&1
    "$VELA_WINE" reg delete "$(cp1251 "HKLM\\SOFTWARE\\Classes\\$ru_class")" /f $view >/dev/null 2>&1
    "$VELA_WINE" reg delete "$(cp1251 "HKLM\\SOFTWARE\\Classes\\$ru_extension")" /f $view >/dev/null 2>&1
    find -L "$drive_c/users" -maxdepth 10 -name "$(cp1251 "Пример $unique")" -exec rm -rf {} + 2>/dev/null
    find -L "$drive_c/users" -maxdepth 4 -path "*Desktop/$(cp1251 "Запуск $unique").lnk" -delete 2>/dev/null
    rm -rf "$work" "$drive_c/VelaTest"
    find -L "$drive_c/users" -maxdepth 10 -name "$group" -exec rm -rf {} + 2>/dev/null
    find -L "$drive_c/users" -maxdepth 4 -path "*Desktop/Tool$unique.lnk" -delete 2>/dev/null
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
source "$root/tests/support/check_tools.sh"
winpath() { local p=$1; echo "Z:${p//\//\\}"; }

mkdir -p "$work/project"
printf 'MZ tool' >"$work/project/tool.exe"
printf 'MZ uninstaller' >"$work/project/uninst.exe"
cat >"$work/project/Vela.ini" <<INI
[General]
Product name=$product
Registry key=$key
Default folder=C:\\Somewhere\\Else
Default program folder=Unused
Run with '/uninstall'=1
Number of files=2
[0]
Name=tool.exe
Create name=bin\\tool.exe
Shortcut name=Tool$unique
Can uninstall=1
[1]
Name=uninst.exe
Create name=uninst.exe
Can uninstall=1
INI

convert -size 8x8 xc:navy "BMP3:$work/project/logo.bmp"
# The package is built by vela.exe itself, as a publisher on Windows would.
"$VELA_WINE" "$vela" build "$(winpath "$work/project")" -o "$(winpath "$work/test.pkg")" --no-stub --quiet \
    >"$work/build.txt" 2>&1 || { cat "$work/build.txt"; fail "vela.exe build"; }
"$VELA_WINE" "$vela" install "$(winpath "$work/test.pkg")" --dir "$folder" --group "$group" --desktop \
    >"$work/install.txt" 2>&1 || { cat "$work/install.txt"; fail "vela.exe install"; }
cat "$work/install.txt"
grep -q "^Installed\." "$work/install.txt" || fail "no success line"

"$VELA_WINE" reg query "HKLM\\$key" $view >"$work/product.txt" 2>&1 || { cat "$work/product.txt"; fail "reg query of the product key"; }
"$VELA_WINE" reg query "$uninstall" $view >"$work/uninstall.txt" 2>&1 || { cat "$work/uninstall.txt"; fail "reg query of the uninstall key"; }
cat "$work/product.txt" "$work/uninstall.txt"
sed -i 's/\r$//' "$work/product.txt" "$work/uninstall.txt"
expect() {  # file, value name, exact data
    grep -q -F -x -- "    $2    REG_SZ    $3" "$1" || fail "$2 is not '$3'"
}
expect "$work/product.txt" "Path" "$folder\\"
expect "$work/product.txt" "Product" "$product"
# The uninstaller first: it and its registration come before the product's files.
expect "$work/product.txt" "0.file" "$folder\\uninst.exe"
expect "$work/product.txt" "1.file" "$folder\\bin\\tool.exe"
expect "$work/product.txt" "Main executable" "$folder\\bin\\tool.exe"
expect "$work/product.txt" "0.regkey" "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product"
expect "$work/product.txt" "1.regkey" "$key"
expect "$work/uninstall.txt" "DisplayName" "$product"
expect "$work/uninstall.txt" "UninstallString" "\"$folder\\uninst.exe\" $key"

[ "$(cat "$drive_c/VelaTest/Exe $unique/bin/tool.exe")" = "MZ tool" ] || fail "tool.exe is not in place"
[ "$(cat "$drive_c/VelaTest/Exe $unique/uninst.exe")" = "MZ uninstaller" ] || fail "uninst.exe is not in place"
[ -n "$(find -L "$drive_c/users" -maxdepth 10 -path "*$group/Tool$unique.lnk")" ] || fail "no group shortcut"
[ -n "$(find -L "$drive_c/users" -maxdepth 4 -path "*Desktop/Tool$unique.lnk")" ] || fail "no desktop shortcut"
if check_tool lnkinfo "the group shortcut's target"; then
    lnk=$(find -L "$drive_c/users" -maxdepth 10 -path "*$group/Tool$unique.lnk" | head -n 1)
    lnkinfo "$lnk" | tee "$work/lnkinfo.txt" | grep -q -F "bin\\tool.exe" || { cat "$work/lnkinfo.txt"; fail "lnkinfo does not see the target"; }
fi

# The same in Russian: a product, folder, group, shortcut and file type in
# Cyrillic, built from a UTF-8 project into code page 1251 (the prefix's ANSI
# code page) and installed by vela.exe; reg query prints in the OEM code page 866.
mkdir -p "$work/ru"
cp "$work/project/tool.exe" "$work/project/uninst.exe" "$work/project/logo.bmp" "$work/ru/"
ru_key="Software\\VelaTest\\Пример$unique"
ru_folder="C:\\VelaTest\\Программы $unique"
cat >"$work/ru/Vela.ini" <<INI
[General]
Product name=$ru_product
Registry key=$ru_key
Default folder=$ru_folder
Run with '/uninstall'=1
Number of file types=1
File type 0.Name=$ru_class
File type 0.Description=Документ примера
File type 0.Extensions=$ru_extension
File type 0.Open command="%1"
Number of files=2
[0]
Name=tool.exe
Create name=Справка\\Программа.exe
Shortcut name=Запуск $unique
Can uninstall=1
[1]
Name=uninst.exe
Create name=Удалить.exe
Can uninstall=1
INI
"$VELA_WINE" "$vela" build "$(winpath "$work/ru")" -o "$(winpath "$work/ru.pkg")" --no-stub --quiet --codepage=1251 \
    >"$work/build.txt" 2>&1 || { cat "$work/build.txt"; fail "vela.exe build of the Russian project"; }
"$VELA_WINE" "$vela" install "$(winpath "$work/ru.pkg")" --dir "$(cp1251 "$ru_folder")" --group "$(cp1251 "Пример $unique")" --desktop \
    --codepage=1251 >"$work/install.txt" 2>&1 || { cat "$work/install.txt"; fail "vela.exe install of the Russian package"; }
grep -q "^Installed\." "$work/install.txt" || { cat "$work/install.txt"; fail "no success line (Russian)"; }
ru_query() {  # key, output file
    "$VELA_WINE" reg query "$(cp1251 "$1")" $view 2>&1 | iconv -f cp866 -t utf-8 | sed 's/\r$//' >"$2"
}
ru_query "HKLM\\$ru_key" "$work/ru_product.txt"
ru_query "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$ru_product" "$work/ru_uninstall.txt"
ru_query "HKLM\\SOFTWARE\\Classes\\$ru_class" "$work/ru_class.txt"
ru_query "HKLM\\SOFTWARE\\Classes\\$ru_extension" "$work/ru_extension.txt"
cat "$work/ru_product.txt" "$work/ru_uninstall.txt" "$work/ru_class.txt" "$work/ru_extension.txt"
expect "$work/ru_product.txt" "Path" "$ru_folder\\"
expect "$work/ru_product.txt" "Product" "$ru_product"
expect "$work/ru_product.txt" "0.file" "$ru_folder\\Удалить.exe"
expect "$work/ru_product.txt" "1.file" "$ru_folder\\Справка\\Программа.exe"
expect "$work/ru_product.txt" "0.regkey" "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$ru_product"
expect "$work/ru_product.txt" "1.regkey" "SOFTWARE\\Classes\\$ru_class"
expect "$work/ru_product.txt" "2.regkey" "SOFTWARE\\Classes\\$ru_extension"
expect "$work/ru_uninstall.txt" "DisplayName" "$ru_product"
expect "$work/ru_uninstall.txt" "UninstallString" "\"$ru_folder\\Удалить.exe\" $ru_key"
# The default value's name is the prefix's own word for it.
grep -q -E "^    [^ ].*    REG_SZ    Документ примера$" "$work/ru_class.txt" || fail "the class key's description"
grep -q -E "^    [^ ].*    REG_SZ    $ru_class$" "$work/ru_extension.txt" || fail "the extension key's class name"
ru_drive="$drive_c/VelaTest/$(cp1251 "Программы $unique")"
[ "$(cat "$ru_drive/$(cp1251 "Справка/Программа.exe")")" = "MZ tool" ] || fail "Программа.exe is not in place"
[ "$(cat "$ru_drive/$(cp1251 "Удалить.exe")")" = "MZ uninstaller" ] || fail "Удалить.exe is not in place"
ru_link=$(find -L "$drive_c/users" -maxdepth 10 -path "*$(cp1251 "Пример $unique/Запуск $unique").lnk" | head -n 1)
[ -n "$ru_link" ] || fail "no Russian group shortcut"
[ -n "$(find -L "$drive_c/users" -maxdepth 4 -path "*Desktop/$(cp1251 "Запуск $unique").lnk")" ] || fail "no Russian desktop shortcut"
if check_tool lnkinfo "the Russian shortcut's target and description"; then
    lnkinfo -c windows-1251 "$ru_link" >"$work/ru_lnkinfo.txt" 2>&1
    grep -q -F "Программы $unique\\Справка\\Программа.exe" "$work/ru_lnkinfo.txt" ||
        { cat "$work/ru_lnkinfo.txt"; fail "lnkinfo does not see the Russian target"; }
    grep -q -F "Запуск $unique" "$work/ru_lnkinfo.txt" || { cat "$work/ru_lnkinfo.txt"; fail "lnkinfo: description"; }
fi
# The same link as the shell's own link object reads it (printed in UTF-8).
"$VELA_WINE" "$read_link" "$(winpath "$ru_link")" 2>&1 | tr -d '\r' >"$work/ru_read_link.txt"
grep -q -x -F "target=C:\\VelaTest\\Программы $unique\\Справка\\Программа.exe" "$work/ru_read_link.txt" ||
    { cat "$work/ru_read_link.txt"; fail "IShellLinkW: the Russian target"; }
grep -q -x -F "folder=C:\\VelaTest\\Программы $unique\\" "$work/ru_read_link.txt" ||
    { cat "$work/ru_read_link.txt"; fail "IShellLinkW: the Russian working folder"; }
grep -q -x -F "description=Запуск $unique" "$work/ru_read_link.txt" ||
    { cat "$work/ru_read_link.txt"; fail "IShellLinkW: the Russian description"; }
echo "PASS"
