# Shared by the installer's end-to-end tests (sourced after tests/gui/drive.sh and
# drive_init): a clean Wine machine for one product, a small project, the
# installer built by vela.exe, and readers for what the installation left.
# Expects $vela (vela.exe) and $stub (vela-setup.exe) to be set.

fail() { echo "FAIL: $*"; exit 1; }

# setup_machine NAME: the product "Vela NAME" with its key below Software\Vela
# Tests; removes whatever an earlier run left and arranges the same at exit.
setup_machine() {
    product="Vela $1"
    product_key="Software\\Vela Tests\\$1"
    uninstall_key="HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product"
    drive_c="$WINEPREFIX/drive_c"
    # reg runs with the loader's own width; ask for the view the stub writes.
    reg_view=/reg:32
    file -b "$stub" | grep -q "PE32+" && reg_view=/reg:64
    work=$(mktemp -d)
    trap cleanup_machine EXIT
    cleanup_machine_now
}
cleanup_machine_now() {
    "$VELA_WINE" reg delete "HKLM\\$product_key" /f $reg_view >/dev/null 2>&1
    "$VELA_WINE" reg delete "$uninstall_key" /f $reg_view >/dev/null 2>&1
    rm -rf "$drive_c/Program Files/$product" "$drive_c/Program Files/$product Test"
    find -L "$drive_c/users" -maxdepth 12 \( -name "$product Group" -o -name "$product" \) -type d \
        -exec rm -rf {} + 2>/dev/null
    find -L "$drive_c/users" -maxdepth 12 -name "$product Tool.lnk" -delete 2>/dev/null
}
cleanup_machine() {
    cleanup_machine_now
    rm -rf "$work"
}

# make_project DIR PROGRAM: a project whose main executable is PROGRAM, with a
# readme in a subfolder and an uninstaller placeholder last; catalogues in UTF-8.
make_project() {
    local dir=$1
    mkdir -p "$dir"
    cp "$2" "$dir/tool.exe"
    printf 'Read me.\r\n' >"$dir/readme.txt"
    printf 'MZ uninstaller placeholder' >"$dir/uninstall.exe"
    convert -size 83x151 gradient:navy-skyblue "BMP3:$dir/logo.bmp"
    printf '%s\r\n' "[General]" "Title=$product Setup" "Product name=$product" "Copyright=(c) Vela tests" \
        "Registry key=$product_key" "Default folder=C:\\Program Files\\$product" \
        "Default program folder=$product" "Main executable=0" "Readme=1" "Run with '/install'=1" \
        "Run with '/uninstall'=1" "Advanced options=15" "Advanced options def=5" "Number of files=3" \
        "[0]" "Name=tool.exe" "Create name=tool.exe" "Shortcut name=$product Tool" "Can uninstall=1" \
        "[1]" "Name=readme.txt" "Create name=docs\\readme.txt" "Can uninstall=1" \
        "[2]" "Name=uninstall.exe" "Create name=uninstall.exe" "Can uninstall=1" >"$dir/Vela.ini"
    printf '%s\r\n' "[Main]" "1001=Install" "1027=Exit" "1004=Browse ..." "1026=Language" \
        "1023=Installation folder" "1024=Group in the Programs menu" "1025=Additional options" \
        "1016=Press Install to start" "1007=Installing ..." "2=Cancel" "complete=The installation is complete." \
        "[Options]" "desktop=Shortcut on the desktop" "startup=Start with Windows" "exec=Run the program now" \
        "readme=Open the readme" >"$dir/English.clg"
    printf '%s\r\n' "[Main]" "0=Установка $product" "1001=Установить" "1027=Выход" "1004=Обзор ..." \
        "1026=Язык" "complete=Установка завершена." \
        "[Options]" "desktop=Ярлык на рабочем столе" "startup=Запускать вместе с Windows" \
        "exec=Запустить программу" "readme=Открыть описание" >"$dir/Russian.clg"
}

# The code page the test packages keep their texts in: 1251 (the machine's own,
# as every package before the record was built), or 65001 (UTF-8, read into
# UTF-16 whatever the machine's code page) from VELA_TEST_CODEPAGE.
package_codepage=${VELA_TEST_CODEPAGE:-1251}

# build_installer PROJECT OUT [vela build options...]: vela.exe builds it, as a
# publisher on Windows would.
build_installer() {
    local project=$1 out=$2
    shift 2
    "$VELA_WINE" "$vela" build "$(drive_winpath "$project")" -o "$(drive_winpath "$out")" \
        --stub "$(drive_winpath "$stub")" --codepage="$package_codepage" --quiet "$@" >"$work/build.txt" 2>&1 \
        || { cat "$work/build.txt"; fail "vela.exe build"; }
    # VELA_TEST_UNRECORDED=1 clears the trailer's record of the code page (the
    # last four bytes are the format flags): the package is then what vela
    # built before the record existed, read in the machine's code page.
    if [ "${VELA_TEST_UNRECORDED:-0}" = 1 ]; then
        local flags
        flags=$(tail -c 4 "$out" | od -An -tx1 | tr -d ' \n')
        [ "$flags" = "0503$(printf '%02x%02x' $((package_codepage & 255)) $((package_codepage >> 8)))" ] \
            || fail "the package's last four bytes are $flags, not its format flags"
        printf '\x05\x03\x00\x00' | dd of="$out" bs=1 seek=$(( $(stat -c %s "$out") - 4 )) conv=notrunc 2>/dev/null
    fi
}

# find_link PATH-END: the first shortcut file below the users' folders whose path
# ends in PATH-END.
find_link() {
    find -L "$drive_c/users" -maxdepth 12 -ipath "*/$1" 2>/dev/null | head -n 1
}

# reg_value KEY NAME: the value's line from reg query (empty when missing).
reg_value() {
    "$VELA_WINE" reg query "$1" /v "$2" $reg_view 2>/dev/null | tr -d '\r' | grep -F "$2"
}

# link_field LINK FIELD: a field of a shortcut as the shell's link object reads
# it (read_link.exe, beside record_call.exe): target, arguments, folder, description.
link_field() {
    "$VELA_WINE" "$(dirname "$recorder")/read_link.exe" "$(drive_winpath "$1")" 2>/dev/null | tr -d '\r' \
        | sed -n "s/^$2=//p"
}
