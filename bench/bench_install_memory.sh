#!/usr/bin/env bash
# Installation of one large file: peak resident memory and time of
# `vela install --root` for a package whose one big file is SIZE MiB of
# text-like content (block-sorted), beside `vela decompress -j1` of the same
# stored stream to a file (decoding alone on one thread, as the installation
# decodes, plus writing the bytes). The installation
# decodes and writes the file in pieces, so its memory should not grow with
# the file: the goal is at most 64 MB resident and at most 1.2 times the
# decoding's time. Figures, not pass/fail.
#
# Usage: bench_install_memory.sh VELA [CORPUSDIR]   (the corpus is not used)
# Environment: VELA_BENCH_SIZES (MiB, default "16 64 256 1024"), VELA_BENCH_RUNS
# (default 5). Writes build/bench/install-memory.dat:
#   size_mb peak_rss_mb seconds cpu_seconds decompress_seconds decompress_rss_mb
# (best of the runs; seconds are wall time of the installation).
set -eu
export LC_ALL=C
vela=${1:?usage: bench_install_memory.sh VELA [CORPUSDIR]}
root=$(cd "$(dirname "$0")/.." && pwd)
maker=$(dirname "$vela")/install_memory_bench
sizes=${VELA_BENCH_SIZES:-16 64 256 1024}
runs=${VELA_BENCH_RUNS:-5}
if [ ! -x "$maker" ] || [ ! -x /usr/bin/time ]; then
  echo "install memory benchmark: needs $maker and /usr/bin/time (GNU time)"
  exit 0
fi
out=$root/build/bench
cache=$out/install-memory
mkdir -p "$cache"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$root/bench/load_wait.sh"

# measure NAME COMMAND...: one run; appends "wall cpu rss_kib" to $work/NAME.
measure() {
  local name=$1
  shift
  /usr/bin/time -f '%e %U %S %M' -o "$work/time.txt" "$@" >"$work/out.txt" 2>&1 || {
    echo "  $name failed:"
    sed 's/^/    /' "$work/out.txt" | tail -n 5
    return 1
  }
  tail -n 1 "$work/time.txt" | awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' >>"$work/$name"
}

# best NAME: "wall cpu rss_kib" of the run with the least wall time.
best() { sort -n "$work/$1" | head -n 1; }

echo
echo "Installing one large file: vela install --root beside vela decompress of its stream (best of $runs)"
printf '%8s %10s | %9s %9s %9s | %9s %9s %9s | %6s\n' \
  "size" "package" "inst RSS" "inst s" "inst cpu" "dec RSS" "dec s" "dec cpu" "ratio"
dat=$out/install-memory.dat
echo "# size_mb peak_rss_mb seconds cpu_seconds decompress_seconds decompress_rss_mb" >"$dat.new"
for size in $sizes; do
  package=$cache/entry-$size.pkg
  stream=$cache/entry-$size.bs
  if [ ! -f "$package" ] || [ ! -f "$stream" ]; then
    "$maker" "$size" "$package" "$stream" >/dev/null
  fi
  rm -f "$work"/install "$work"/decompress
  wait_for_idle || true
  for ((r = 0; r < runs; r++)); do
    # Alternated, each from a clean start.
    rm -rf "$work/root"
    measure install "$vela" install "$package" --root "$work/root" || break
    rm -rf "$work/root"
    # On one thread, as the installation decodes (the installer keeps no threads).
    measure decompress "$vela" decompress -j1 "$stream" "$work/decoded" || break
    rm -f "$work/decoded"
  done
  [ -s "$work/install" ] && [ -s "$work/decompress" ] || continue
  read -r iw ic ir < <(best install)
  read -r dw dc dr < <(best decompress)
  ratio=$(echo "$iw / ($dw + 0.005)" | bc -l)
  printf '%6s MB %10s | %6.1f MB %8.2fs %8.2fs | %6.1f MB %8.2fs %8.2fs | %6.2f\n' \
    "$size" "$(stat -c %s "$package")" "$(echo "$ir / 1024" | bc -l)" "$iw" "$ic" \
    "$(echo "$dr / 1024" | bc -l)" "$dw" "$dc" "$ratio"
  printf '%s %.1f %s %s %s %.1f\n' "$size" "$(echo "$ir / 1024" | bc -l)" "$iw" "$ic" "$dw" \
    "$(echo "$dr / 1024" | bc -l)" >>"$dat.new"
done
mv "$dat.new" "$dat"
echo "  (goal: at most 64 MB resident, at most 1.2 times the decoding; table in ${dat#"$root"/})"
