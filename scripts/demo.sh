#!/usr/bin/env bash
# The main job: the demo product of examples/demo from source to installer, then
# installed and uninstalled on the Wine machine as a user would, with
# screenshots in build/demo/.
#   1. builds what it needs: the packaging tool (native-release) and, for Windows,
#      the installer stub, the uninstaller, the demo program and the driver that
#      plays the user (the 64-bit build where Wine cannot start 32-bit programs);
#   2. assembles build/demo/project, checks it and builds the installer;
#   3. runs the installer on a virtual display (scripts/demo_wine.sh): language,
#      folder, group and options chosen, installation, completion; prints what
#      it installed; opens a document of the registered type; runs the
#      uninstaller from "UninstallString" and prints what is left: nothing.
set -eu
cd "$(dirname "${BASH_SOURCE[0]}")/.."
work=build/demo
jobs=${JOBS:-$(nproc)}
started=$(date +%s)
step() { echo; echo "== $* =="; }
run() { echo "\$ $*"; "$@"; }

# The demo runs on an English Windows (code page 1252), with host file names in
# UTF-8 as a Windows file system holds them; its package is UTF-8 and shows
# every language right there.
export VELA_WINE_LOCALE=${VELA_WINE_LOCALE:-en_US.UTF-8}
source scripts/wine_env.sh
if [ "$VELA_WINE_CAN_RUN_32" = 1 ]; then preset=win32 arch=x86 suffix=; else preset=win64 arch=x64 suffix=-x64; fi

step "Building the packaging tool and the Windows programs ($preset)"
cmake --preset native-release >/dev/null
cmake --build --preset native-release -j "$jobs" --target vela
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs" --target vela-setup vela-uninstall vela-demo vela-drive
./scripts/place_stubs.sh
vela=build/native-release/bin/vela
bin=build/$preset/bin

step "The demo project"
rm -rf "$work"
mkdir -p "$work"
./scripts/demo_project.sh "$work/project" "$bin/vela-demo.exe"
run ls "$work/project"
run "$vela" check "$work/project"
run "$vela" build "$work/project" -o "$work/vela-demo-setup.exe" --arch=$arch

step "Installing and uninstalling on the Wine machine"
./scripts/wine_prefix.sh
./scripts/with_display.sh bash scripts/demo_wine.sh "$work/vela-demo-setup.exe" "$bin/vela-drive.exe" "$arch" "$work"

echo
echo "Screenshots: $(cd "$work" && ls *.png | tr '\n' ' ')"
echo "make demo: done in $(( $(date +%s) - started )) s"
