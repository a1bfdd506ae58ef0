#!/usr/bin/env bash
# Assembles the demo product's project folder from examples/demo and the built
# program: everything of examples/demo but the program's sources, plus
# vela-demo.exe. Vela's uninstaller is not copied: vela build takes it from
# beside the installer stub.
#   demo_project.sh OUT-DIR VELA-DEMO.EXE
set -eu
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=$1 program=$2
rm -rf "$out"
mkdir -p "$out"
find "$root/examples/demo" -maxdepth 1 -type f -exec cp {} "$out/" \;
cp "$program" "$out/vela-demo.exe"
