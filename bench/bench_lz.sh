#!/usr/bin/env bash
# LZ codec beside gzip and lz4, on the corpus's large files: compressed size,
# compress (vela --codec=lz, gzip -9, lz4 -1) and decompress (vela, gzip -d,
# lz4 -d) speed in wall and CPU time, whole processes reading a file and
# writing standard output (to /dev/null). Without lz4 its columns show "-".
# Figures, not pass/fail. Usage: bench_lz.sh VELA CORPUSDIR
#
# Each comparison waits for an idle machine (bounded), runs the programs in
# turn for several rounds and keeps each one's best wall time (see
# codec_bench_lib.sh). Table for charts: build/bench/codec-throughput-lz.dat.
set -eu
export LC_ALL=C
vela=${1:?usage: bench_lz.sh VELA CORPUSDIR}
corpus=${2:?usage: bench_lz.sh VELA CORPUSDIR}
command -v gzip >/dev/null || { echo "bench-lz: gzip is not installed" >&2; exit 1; }
have_lz4=1
command -v lz4 >/dev/null || have_lz4=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/codec_bench_lib.sh"

throughput=$bench_out/codec-throughput-lz.dat
throughput_header > "$throughput"

echo "LZ codec (vela --codec=lz) beside gzip -9 / gzip -d and lz4 -1 / lz4 -d: best of $runs alternated runs"
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo "MB/s of uncompressed data per second of wall time; cpu = CPU seconds (user + system) of that run"
echo
row='%-21s %9s %5s %5s %5s | %6s %6s %6s %5s | %6s %6s %6s | %6s %6s %6s %5s %5s | %6s %6s %6s\n'
printf "$row" file bytes ratio ratio ratio "c vela" "c gz" "c lz4" "v/gz" "cpu v" "cpu gz" "cpu l4" \
  "d vela" "d gz" "d lz4" "v/gz" "v/lz4" "cpu v" "cpu gz" "cpu l4"
printf "$row" "" "" vela gzip lz4 "MB/s" "MB/s" "MB/s" "" s s s "MB/s" "MB/s" "MB/s" "" "" s s s
dash() { [ $have_lz4 = 1 ] && "$@" || echo -; }
for file in $(large_files "$corpus"); do
  path=$corpus/$file
  size=$(stat -c %s "$path")
  "$vela" compress --codec=lz "$path" "$work/v.lz"
  "$vela" decompress --codec=lz "$work/v.lz" "$work/v.out"
  cmp -s "$path" "$work/v.out" || { echo "bench-lz: $file did not round-trip" >&2; exit 1; }
  gzip -9 -c "$path" > "$work/g.gz"
  vsize=$(stat -c %s "$work/v.lz"); gsize=$(stat -c %s "$work/g.gz")
  compress=(cv "$vela compress --codec=lz $path" cg "gzip -9 -c $path")
  decompress=(dv "$vela decompress --codec=lz $work/v.lz" dg "gzip -d -c $work/g.gz")
  if [ $have_lz4 = 1 ]; then
    lz4 -q -1 -c "$path" > "$work/l.lz4"
    lsize=$(stat -c %s "$work/l.lz4")
    compress+=(cl "lz4 -q -1 -c $path")
    decompress+=(dl "lz4 -q -d -c $work/l.lz4")
  fi

  wait_idle
  time_best "${compress[@]}"
  time_best "${decompress[@]}"
  printf "$row" "$file" "$size" "$(ratio "$vsize" "$size")" "$(ratio "$gsize" "$size")" \
    "$(dash ratio "${lsize:-0}" "$size")" \
    "$(mbps "$size" "${wall[cv]}")" "$(mbps "$size" "${wall[cg]}")" "$(dash mbps "$size" "${wall[cl]:-1}")" \
    "$(speedup "${wall[cv]}" "${wall[cg]}")" "${cpu[cv]}" "${cpu[cg]}" "$(dash echo "${cpu[cl]:-}")" \
    "$(mbps "$size" "${wall[dv]}")" "$(mbps "$size" "${wall[dg]}")" "$(dash mbps "$size" "${wall[dl]:-1}")" \
    "$(speedup "${wall[dv]}" "${wall[dg]}")" "$(dash speedup "${wall[dv]}" "${wall[dl]:-1}")" \
    "${cpu[dv]}" "${cpu[dg]}" "$(dash echo "${cpu[dl]:-}")"
  {
    throughput_row "$file" vela-lz compress "$size" cv "$vsize"
    throughput_row "$file" gzip-9 compress "$size" cg "$gsize"
    throughput_row "$file" vela-lz decompress "$size" dv "$vsize"
    throughput_row "$file" gzip-d decompress "$size" dg "$gsize"
    if [ $have_lz4 = 1 ]; then
      throughput_row "$file" lz4-1 compress "$size" cl "$lsize"
      throughput_row "$file" lz4-d decompress "$size" dl "$lsize"
    fi
  } >> "$throughput"
done
echo
echo "ratio = compressed / uncompressed size; v/gz, v/lz4 = vela's speed / the other program's (above 1: vela faster)"
echo "table: $throughput"
