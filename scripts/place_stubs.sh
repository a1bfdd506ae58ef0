#!/usr/bin/env bash
# Puts the installer stubs and Vela's uninstallers beside every vela program the
# build made, so that "vela build" finds them with no further option:
# vela-setup.exe and vela-uninstall.exe (32-bit, from the win32 build),
# vela-setup-x64.exe and vela-uninstall-x64.exe (64-bit, from the win64 build).
set -eu
cd "$(dirname "$0")/.."
stubs=()
for stub in build/win32/bin/vela-setup.exe build/win32/bin/vela-uninstall.exe \
            build/win64/bin/vela-setup-x64.exe build/win64/bin/vela-uninstall-x64.exe; do
  [ -f "$stub" ] && stubs+=("$stub")
done
[ ${#stubs[@]} -gt 0 ] || { echo "place-stubs: no installer stub built yet" >&2; exit 1; }
for dir in build/native-release/bin build/win32/bin build/win64/bin; do
  [ -d "$dir" ] || continue
  for stub in "${stubs[@]}"; do
    [ "$(dirname "$stub")" = "$dir" ] || cp -p "$stub" "$dir/"
  done
done
echo "place-stubs: ${stubs[*]} beside the vela programs"
