#!/usr/bin/env bash
# The installer stubs' size, and the ten biggest contributors to the shipping
# (32-bit) one, from the link maps the Windows builds write. Figures only.
#   bench_stub.sh [VELA [CORPUS]]    (arguments as for every bench script; unused)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
echo
echo "Installer stubs (stripped)"
for stub in build/win32/bin/vela-setup.exe build/win64/bin/vela-setup-x64.exe; do
  if [ -f "$root/$stub" ]; then
    printf '  %-36s %7d bytes\n' "$stub" "$(stat -c %s "$root/$stub")"
  else
    printf '  %-36s not built (make build)\n' "$stub"
  fi
done
map=$root/build/win32/bin/vela-setup.map
[ -f "$map" ] || exit 0
echo
echo "Ten biggest contributors to vela-setup.exe (code, constants and data, by object file)"
python3 - "$map" <<'PY'
import collections, re, sys
text = open(sys.argv[1], errors='replace').read()
text = text[text.index('Linker script and memory map'):]
sizes = collections.Counter()
pattern = r'^ (\.(?:text|rdata|data|eh_frame|bss))\S*\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S+)$'
for match in re.finditer(pattern, text, re.M):
    source = match.group(3)
    source = re.sub(r'.*/', '', source)
    source = re.sub(r'^libvela_\w+\.a\((.*)\)$', r'\1', source)  # an object of the stub's own archive
    source = re.sub(r'\.(cpp\.)?obj$', '', source)
    sizes[source] += int(match.group(2), 16)
total = sum(sizes.values())
for source, size in sizes.most_common(10):
    print('  %7d bytes  %5.1f %%  %s' % (size, 100.0 * size / total, source))
print('  %7d bytes in all sections' % total)
PY
