#!/usr/bin/env bash
# Checks one of the small Windows programs (the installer stub, the uninstaller)
# after it is linked, from its link map: it must carry nothing of the writing
# side (archive writer, encoders, packaging tool) and none of the C++ run time's
# exception or stream machinery; with LIMIT, its size must not exceed LIMIT
# bytes. Run by the build, so a violation fails it.
#   check_stub.sh STUB.exe STUB.map [LIMIT]
set -u
stub=$1 map=$2 limit=${3:-}
[ -f "$stub" ] && [ -f "$map" ] || { echo "check_stub: $stub or $map is missing" >&2; exit 1; }

# Only what the linker kept: the map's part after the input-section lists. Its
# heading is translated when the linker runs in another language; the LOAD lines
# of the linker script that start it are not. A map without them is no map this
# script can read, and the checks below would pass on nothing.
kept=$(sed -n '/^LOAD /,$p' "$map")
if [ -z "$kept" ]; then
  echo "check_stub: $map holds no memory map (no LOAD lines)" >&2
  exit 1
fi
forbidden='TPackageWriter|package_writer|_encoder|blockSortCompress|lzCompress|tools/vela|vela_tool'
forbidden+='|__cxa_throw|__gxx_personality|_Unwind_Resume|__cxa_demangle|basic_ostream|basic_istream|locale::'
found=$(grep -oE "$forbidden" <<<"$kept" | sort | uniq -c)
if [ -n "$found" ]; then
  echo "check_stub: $(basename "$stub") carries what a small program must not:" >&2
  echo "$found" >&2
  exit 1
fi

# stub_runtime.cpp replaces the start-up's pseudo-relocation pass with nothing,
# which is right only while the program has no pseudo relocations.
if ! grep -qE '^ +0x0+ +__rt_psrelocs_size = ' <<<"$kept"; then
  echo "check_stub: $(basename "$stub") has pseudo relocations (data that refers to a DLL's variables)," >&2
  echo "which its start-up no longer applies; refer to that data through a function instead" >&2
  exit 1
fi

size=$(stat -c %s "$stub")
if [ -n "$limit" ] && [ "$size" -gt "$limit" ]; then
  echo "check_stub: $(basename "$stub") is $size bytes, above its budget of $limit" >&2
  exit 1
fi
echo "check_stub: $(basename "$stub") $size bytes, no writer, encoder or exception code"
