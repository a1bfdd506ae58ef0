#!/usr/bin/env bash
# Benchmarks: builds the corpus (Debian packages only, reproducible) and runs
# every bench-*.sh script: the codecs beside the usual tools, the stubs' size,
# installing a large file, the installer's start-up under Wine. Figures, not
# pass/fail.
set -eu
vela=${1:-build/native-release/bin/vela}
here=$(cd "$(dirname "$0")" && pwd)
corpus=$here/corpus
if [ ! -f "$corpus/MANIFEST" ]; then
  bash "$here/make_corpus.sh" "$corpus" >/dev/null
fi
for script in "$here"/bench-*.sh; do
  [ -e "$script" ] || continue
  bash "$script" "$vela" "$corpus"
done

# The codec scripts' throughput tables in one, for charts of every program.
out=${BENCH_OUT:-$here/../build/bench}
if ls "$out"/codec-throughput-*.dat >/dev/null 2>&1; then
  {
    grep -h '^#' "$(ls "$out"/codec-throughput-*.dat | head -n 1)"
    grep -hv '^#' "$out"/codec-throughput-*.dat
  } > "$out/codec-throughput.dat"
  echo
  echo "codec tables: $(cd "$out" && pwd)/codec-throughput.dat (every program), codec-threads.dat"
fi

# Opening and listing a package of 10,000 entries, as the installer does at start-up.
archive_bench=$(dirname "$vela")/archive_bench
if [ -x "$archive_bench" ]; then
  echo
  echo "Package archive: open and list 10,000 entries"
  "$archive_bench" 10000
fi

# Reading a script of 20,000 file sections and installing them on the staging
# machine, as `vela install --root` does; then 16,000 files that each get a
# registry value for the uninstaller (the reader's 65,535 lines allow no more).
install_bench=$(dirname "$vela")/install_bench
if [ -x "$install_bench" ]; then
  echo
  echo "Installation on the staging machine"
  "$install_bench" 20000
  "$install_bench" 16000 listed
fi

# Charts of the tables above (gnuplot, SVG).
echo
echo "Charts"
bash "$here/charts.sh" "$out" "$out/charts"
