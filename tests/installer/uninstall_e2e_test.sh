#!/usr/bin/env bash
# From installation to uninstallation on the Wine machine, with the demo
# product of examples/demo: vela.exe builds its installer (Vela's uninstaller
# taken from beside the stub; the package keeps its texts in UTF-8),
# vela-drive.exe plays the user: every language's texts in the dialog are read
# back as UTF-16 and compared with its catalogue, then one language, a folder
# with spaces, a group, the desktop and start-up shortcuts, the exec option
# off. The machine is checked (files under their real names, registry values
# read as UTF-16, shortcuts through the shell's link object, the "/install"
# call, a document opened through its file type), the uninstaller runs
# silently from "UninstallString", and nothing the installation made is left
# but the folder where the user put a file of their own. A second round with
# the exec option on, into a second folder. A program planted as
# C:\Program.exe records it if any of those command lines starts it; none may.
# The machine's code page comes from VELA_WINE_LOCALE; VELA_TEST_LANGUAGE
# (default Russian) and VELA_TEST_FOLDER / VELA_TEST_FOLDER2 (the two rounds'
# folders, typed into the dialog) choose what the user picks; VELA_TEST_USER
# names the Windows user who runs it all (profile folder C:\users\NAME), who
# starts the installer from their Downloads folder.
# Last, the uninstaller with a record that names the machine's own folders and
# keys refuses them.
#   uninstall_e2e_test.sh VELA_EXE SETUP_EXE VELA_DEMO_EXE RECORD_CALL_EXE VELA_DRIVE_EXE
# Runs under scripts/with_display.sh.
set -u
vela=$1 stub=$2 demo=$3 recorder=$4 driver=$5
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
source "$here/../gui/drive.sh"
drive_init "$driver" || exit 1

fail() { echo "FAIL: $*"; exit 1; }
product_key='Software\Vela\Demo'
uninstall_key='SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Vela Demo'
class_keys=('SOFTWARE\Classes\VelaDemo.Document' 'SOFTWARE\Classes\.vdemo' 'SOFTWARE\Classes\.vdm')
hostile_key='Software\Vela Tests\Hostile'
other_key='Software\Vela Tests\Other'
app_paths='SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\vela-test.exe'
language=${VELA_TEST_LANGUAGE:-Russian}
folder=${VELA_TEST_FOLDER:-'C:\Program Files\Vela Demo Test'}
folder2=${VELA_TEST_FOLDER2:-$folder}
group='Vela Demo Group'
drive_c=$WINEPREFIX/drive_c
# host_path 'C:\A\B': where Wine keeps it on this machine.
host_path() { local path=${1#C:\\}; echo "$drive_c/${path//\\//}"; }
installed=$(host_path "$folder")
document='Samples\Grüße – Привет – ようこそ.vdemo'
reg_view=/reg:32
file -b "$stub" | grep -q "PE32+" && reg_view=/reg:64
uninstaller="$(dirname "$stub")/vela-uninstall.exe"
[ "$reg_view" = /reg:64 ] && uninstaller="$(dirname "$stub")/vela-uninstall-x64.exe"
work=$(mktemp -d)
setup_exe=$(drive_winpath "$work/setup.exe")
user=${VELA_TEST_USER:-}
if [ -n "$user" ]; then
    # Wine names the profile folder after the user the process runs as.
    export USER=$user USERNAME=$user LOGNAME=$user
    profile="$drive_c/users/$user"
    # A profile as Windows makes it at the first logon: the desktop and the
    # downloads folder exist before any program runs.
    mkdir -p "$profile/Desktop" "$profile/Downloads"
    setup_exe="C:\\users\\$user\\Downloads\\vela-demo-setup.exe"
fi

reg() { "$VELA_WINE" reg "$@" $reg_view 2>/dev/null | tr -d '\r'; }
has_key() { "$VELA_WINE" reg query "HKLM\\$1" $reg_view >/dev/null 2>&1; }
# Values read as UTF-16 (drive_reg_value), so that any name compares right.
reg_value() { drive_reg_value "HKLM\\$1" "$2" $reg_view; }
default_value() { drive_reg_value "HKLM\\$1" '' $reg_view; }
# With VELA_TEST_USER only that user's profile and the shared one are searched:
# Wine links every profile's desktop and documents to the same host folder.
links() {
    local roots=("$drive_c/users")
    [ -z "$user" ] || roots=("$drive_c/users/$user" "$drive_c/users/Public")
    find -L "${roots[@]}" -maxdepth 12 \( -ipath "*/Programs/$group/*.lnk" -o -ipath "*/Desktop/Vela Demo.lnk" \
        -o -ipath "*/Startup/Vela Demo.lnk" \) 2>/dev/null | sort
}
calls_log() { find -L "$drive_c/users" -maxdepth 6 -name vela-demo-calls.log 2>/dev/null | head -n 1; }
cleanup() {
    for key in "$product_key" "$uninstall_key" "${class_keys[@]}" "$hostile_key" "$other_key" "$app_paths"; do
        "$VELA_WINE" reg delete "HKLM\\$key" /f $reg_view >/dev/null 2>&1
    done
    local top
    for top in "$folder" "$folder2"; do  # a folder of its own at C:\ goes whole
        top=${top#C:\\}; top=${top%%\\*}
        [ "$top" = "Program Files" ] || rm -rf "${drive_c:?}/$top"
    done
    rm -rf "$installed" "$(host_path "$folder2")" "$drive_c/Program.exe" "$drive_c/calls.log" "$drive_c/vela-outside.txt" "$drive_c/vela uninstall"
    links | while read -r link; do rm -f "$link"; done
    find -L "$drive_c/users" -maxdepth 12 -type d -name "$group" -exec rm -rf {} + 2>/dev/null
    local log; log=$(calls_log); [ -n "$log" ] && rm -f "$log"
}
trap 'cleanup; rm -rf "$work" ${user:+"$profile"}' EXIT
cleanup

# A program of ours where an unquoted "C:\Program Files\..." command line would
# find one: it writes C:\calls.log when it runs.
cp "$recorder" "$drive_c/Program.exe"

"$root/scripts/demo_project.sh" "$work/project" "$demo"
"$VELA_WINE" "$vela" build "$(drive_winpath "$work/project")" -o "$(drive_winpath "$work/setup.exe")" \
    --stub "$(drive_winpath "$stub")" --quiet >"$work/build.txt" 2>&1 \
    || { cat "$work/build.txt"; fail "vela.exe build"; }
[ -z "$user" ] || cp "$work/setup.exe" "$profile/Downloads/vela-demo-setup.exe"

# The catalogues, in the order the package holds them (names ascending).
languages=(English German Japanese Russian)
# catalogue_text LANGUAGE SECTION KEY: the text as the demo's catalogue has it.
catalogue_text() {
    awk -v section="[$2]" -v key="$3=" '{ sub(/\r$/, "") } /^\[/ { on = ($0 == section); next }
        on && index($0, key) == 1 { print substr($0, length(key) + 1); exit }' "$root/examples/demo/$1.clg"
}
# language_check INDEX: script lines that choose the language and compare every
# text of the dialog with its catalogue: the caption, the labels, the buttons
# and the options.
language_check() {
    local name=${languages[$1]} id options=
    echo "combo-select 1010 $1"
    echo "wait-text 1001 $(drive_quote "$(catalogue_text "$name" Main 1001)")"
    for id in 0 1026 1023 1004 1024 1025 1016 1027; do
        echo "expect-text $id $(drive_quote "$(catalogue_text "$name" Main $id)")"
    done
    for id in desktop startup exec readme; do options+="${options:+|}$(catalogue_text "$name" Options $id)"; done
    echo "expect-rows 1011 $(drive_quote "$options")"
}
chosen=
for i in "${!languages[@]}"; do [ "${languages[$i]}" = "$language" ] && chosen=$i; done
[ -n "$chosen" ] || fail "no catalogue for $language"

# What stands at C:\ and in C:\Program Files: an installation adds its own
# folder there and nothing else (no look-alike of a name Windows could not
# write, such as C:\Lodz for C:\Łódź).
top_entries() { (ls -1 "$drive_c"; ls -1 "$drive_c/Program Files" | sed 's|^|Program Files/|') | sort; }
# only_there FOLDER BEFORE: FOLDER is the one new entry since BEFORE.
only_there() {
    local rest=${1#C:\\} expected added
    expected=${rest%%\\*}
    [ "$expected" = "Program Files" ] && { rest=${rest#Program Files\\}; expected="Program Files/${rest%%\\*}"; }
    added=$(comm -13 <(echo "$2") <(top_entries) | tr '\n' '|')
    [ "$added" = "$expected|" ] || fail "installing into $1 added [$added] at the top, expected [$expected|]"
}

# install EXEC-TICK FOLDER: every language's texts checked, then the installer
# driven in the chosen language into FOLDER and the group, desktop and start-up
# ticked, readme not, exec as given.
install() {
    local exec=$1 target=$2 ending i checks=
    if [ "$exec" = 1 ]; then
        ending='window VelaDemoWindow "Vela Demo" 30000
key 0 ESCAPE
wait-gone'
    else
        ending="messagebox $(drive_quote "$(catalogue_text "$language" Main complete)") 60000
key 0 ENTER
expect-exit 0"
    fi
    for i in "${!languages[@]}"; do checks+="$(language_check "$i")"$'\n'; done
    drive --quiet - <<SCRIPT || fail "the installer did not behave"
timeout 30000
run '$setup_exe'
window #32770 "Vela Demo Setup"
expect-combo-items 1010 "$(IFS='|'; echo "${languages[*]}")"
$checks
$(language_check "$chosen")
set-text 1002 '$target'
set-text 1006 '$group'
check 1011 1 1
check 1011 2 $exec
check 1011 3 0
expect-checks 1011 "1|1|$exec|0"
click 1001
$ending
SCRIPT
}

# uninstall: runs "UninstallString" and /S as Windows would run the line.
uninstall() {
    local line
    line=$(reg_value "$uninstall_key" UninstallString)
    [ -n "$line" ] || fail "no UninstallString"
    drive --quiet - <<SCRIPT || fail "the uninstaller did not end with status 0"
timeout 60000
run '$line /S'
expect-exit 0
SCRIPT
}

# nothing_left HOST-FOLDER [USER-FILE]: no file, shortcut, folder or key of the
# installation remains; the user's file stays with its folders.
nothing_left() {
    local installed=$1 user_file=${2:-}
    for key in "$product_key" "$uninstall_key" "${class_keys[@]}"; do
        has_key "$key" && fail "HKLM\\$key is still there"
    done
    [ -z "$(links)" ] || fail "shortcuts are left: $(links)"
    find -L "$drive_c/users" -maxdepth 12 -type d -name "$group" 2>/dev/null | grep -q . && fail "the group is left"
    if [ -n "$user_file" ]; then
        [ -f "$installed/$user_file" ] || fail "the user's $user_file is gone"
        left=$(cd "$installed" && find . -mindepth 1 | sort | tr '\n' ' ')
        [ "$left" = "./Samples ./Samples/my notes.txt " ] || fail "left in the installation folder: $left"
    else
        [ ! -e "$installed" ] || fail "the installation folder is left: $(cd "$installed" && find .)"
    fi
    has_key 'SOFTWARE\Classes\txtfile' || fail "SOFTWARE\\Classes\\txtfile is gone"
    has_key 'SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall' || fail "the Uninstall key is gone"
}

# --- first round: exec off ----------------------------------------------------
before=$(top_entries)
install 0 "$folder"
only_there "$folder" "$before"
[ -f "$installed/vela-demo.exe" ] && cmp -s "$installed/vela-demo.exe" "$demo" || fail "vela-demo.exe"
[ -f "$installed/readme.txt" ] || fail "readme.txt"
[ -f "$installed/${document//\\//}" ] || fail "$document: $(cd "$installed" && find .)"
cmp -s "$installed/uninstall.exe" "$uninstaller" || fail "uninstall.exe is not $(basename "$uninstaller")"

[ "$(reg_value "$product_key" Path)" = "$folder\\" ] || fail "Path"
[ "$(reg_value "$product_key" Product)" = "Vela Demo" ] || fail "Product"
[ "$(reg_value "$product_key" "Main executable")" = "$folder\\vela-demo.exe" ] || fail "Main executable"
reg_value "$product_key" "Program folder" | grep -q "\\\\$group\\\\\$" || fail "Program folder"
# The uninstaller first: it and its registration are written before the rest.
[ "$(reg_value "$product_key" 0.file)" = "$folder\\uninstall.exe" ] || fail "0.file"
[ "$(reg_value "$product_key" 1.file)" = "$folder\\vela-demo.exe" ] || fail "1.file"
[ "$(reg_value "$product_key" 4.regkey)" = "$product_key" ] || fail "the product key lists itself last"
[ "$(reg_value "$uninstall_key" UninstallString)" = "\"$folder\\uninstall.exe\" $product_key" ] \
    || fail "UninstallString: $(reg_value "$uninstall_key" UninstallString)"
[ "$(reg_value "$uninstall_key" DisplayName)" = "Vela Demo" ] || fail "DisplayName"
open_command=$(default_value 'SOFTWARE\Classes\VelaDemo.Document\shell\open\command')
[ "$open_command" = "\"$folder\\vela-demo.exe\" \"%1\"" ] || fail "the open command: $open_command"
[ "$(default_value 'SOFTWARE\Classes\VelaDemo.Document\DefaultIcon')" = "$folder\\vela-demo.exe,1" ] || fail "DefaultIcon"
[ "$(default_value 'SOFTWARE\Classes\.vdm')" = "VelaDemo.Document" ] || fail ".vdm"

# Shortcuts, read back through the shell's link object (read_link.exe, beside
# record_call.exe), as Windows reads them: the group's (the uninstaller's with
# the key as its argument), the desktop's and the start-up folder's.
link_field() {
    "$VELA_WINE" "$(dirname "$recorder")/read_link.exe" "$(drive_winpath "$1")" 2>/dev/null | tr -d '\r' \
        | sed -n "s/^$2=//p"
}
[ "$(links | wc -l)" = 6 ] || fail "6 shortcuts expected: $(links)"
[ -z "$user" ] || [ "$(links | grep -c "/users/$user/")" = 6 ] || fail "the shortcuts should be in $user's profile: $(links)"
uninstall_link=$(links | grep "Uninstall Vela Demo.lnk")
# The target as the shell resolves it: the item list (read_link.cpp says why
# not the link information's path under Wine).
[ "$(link_field "$uninstall_link" idlist)" = "$folder\\uninstall.exe" ] \
    || fail "the uninstaller's shortcut (IShellLinkW): $(link_field "$uninstall_link" idlist)"
[ "$(link_field "$uninstall_link" arguments)" = "$product_key" ] || fail "the uninstaller's shortcut arguments (IShellLinkW)"
for link in "$(links | grep -i '/Desktop/')" "$(links | grep -i '/Startup/')" "$(links | grep "/$group/Vela Demo.lnk")"; do
    [ "$(link_field "$link" idlist)" = "$folder\\vela-demo.exe" ] || fail "$link: $(link_field "$link" idlist)"
done

# The "/install" run, with the chosen language.
[ "$(tr -d '\r' <"$(calls_log)")" = "/install $language" ] || fail "the /install call: $(cat "$(calls_log)")"

# A document opened through its file type, as the shell does.
drive --quiet - <<SCRIPT || fail "the document did not open in vela-demo.exe"
timeout 30000
run 'cmd.exe /c start "" "$folder\\$document"'
window VelaDemoWindow "Vela Demo"
key 0 ESCAPE
wait-gone
SCRIPT

# The user's own file in a folder of the installation.
printf 'mine\r\n' >"$installed/Samples/my notes.txt"
uninstall
[ "$(tr -d '\r' <"$(calls_log)" | tail -n 1)" = "/uninstall" ] || fail "the /uninstall call: $(cat "$(calls_log)")"
nothing_left "$installed" "Samples/my notes.txt"
echo "ok: installed, opened, uninstalled; the user's file kept"

# --- second round: exec on ----------------------------------------------------
rm -rf "$installed"
before=$(top_entries)
install 1 "$folder2"
only_there "$folder2" "$before"
[ "$(reg_value "$product_key" Path)" = "$folder2\\" ] || fail "the second round's Path: $(reg_value "$product_key" Path)"
[ -f "$(host_path "$folder2")/vela-demo.exe" ] || fail "the second round is not in $folder2"
uninstall
nothing_left "$(host_path "$folder2")"
echo "ok: installed with the exec option into $folder2, uninstalled without residue"

[ ! -e "$drive_c/calls.log" ] || fail "C:\\Program.exe ran: $(cat "$drive_c/calls.log")"
echo "ok: C:\\Program.exe never ran"

# --- a record naming what no installation of the product can have written ----
mkdir -p "$drive_c/vela uninstall"
cp "$uninstaller" "$drive_c/vela uninstall/uninstall.exe"
printf 'outside\r\n' >"$drive_c/vela-outside.txt"
reg add "HKLM\\$other_key" /v Path /d 'C:\Other\' /f >/dev/null
add() { reg add "HKLM\\$hostile_key" /v "$1" /d "$2" /f >/dev/null; }
add Path 'C:\Program Files\'
add Product 'Vela Hostile'
add 0.file 'C:\windows'
add 1.file 'C:\vela-outside.txt'
add 2.file 'C:\Program Files\Vela Demo Test\..\..\vela-outside.txt'
add 0.regkey 'SOFTWARE\Classes'
add 1.regkey 'SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall'
add 2.regkey "$other_key"
add 3.regkey "$hostile_key"
add "Main executable" 'C:\Program.exe'
add 'Vela record' 1  # claims to be a record of ours
drive --quiet - <<SCRIPT
timeout 60000
run '"C:\\vela uninstall\\uninstall.exe" /S $hostile_key'
expect-exit 1
SCRIPT
[ $? = 0 ] || fail "the uninstaller should end with status 1 (refusals)"
[ -d "$drive_c/windows/system32" ] || fail "the Windows folder is damaged"
[ -f "$drive_c/vela-outside.txt" ] || fail "C:\\vela-outside.txt was removed"
[ -d "$drive_c/Program Files" ] || fail "Program Files was removed"
has_key 'SOFTWARE\Classes\txtfile' || fail "SOFTWARE\\Classes was emptied"
has_key 'SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall' || fail "the Uninstall key was removed"
[ "$(reg_value "$other_key" Path)" = 'C:\Other\' ] || fail "another product's key was touched"
[ ! -e "$drive_c/calls.log" ] || fail "the main executable outside the installation ran"
has_key "$hostile_key" && fail "the record itself should be gone"
echo "ok: a hostile record's folders and keys refused"

# Keys that are no record: one of Windows' (App Paths, whose entries have a
# "Path" value) and one without the installer's mark that no earlier installer
# wrote whole. The uninstaller changes nothing in either and ends with status 2.
reg add "HKLM\\$app_paths" /v Path /d 'C:\vela uninstall\' /f >/dev/null
reg add "HKLM\\$hostile_key" /v Path /d 'C:\vela uninstall\' /f >/dev/null
reg add "HKLM\\$hostile_key" /v 0.file /d 'C:\vela uninstall\uninstall.exe' /f >/dev/null
for key in "$app_paths" "$hostile_key"; do
    drive --quiet - <<SCRIPT || fail "the uninstaller should refuse $key as no record (status 2)"
timeout 60000
run '"C:\\vela uninstall\\uninstall.exe" /S $key'
expect-exit 2
SCRIPT
    [ "$(reg_value "$key" Path)" = 'C:\vela uninstall\' ] || fail "$key: its Path value was touched"
done
[ "$(reg_value "$hostile_key" 0.file)" = 'C:\vela uninstall\uninstall.exe' ] || fail "an unmarked key's values were touched"
"$VELA_WINE" reg delete "HKLM\\$app_paths" /f $reg_view >/dev/null 2>&1
echo "ok: keys that are no record left alone"
echo "PASS"
