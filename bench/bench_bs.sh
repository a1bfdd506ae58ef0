#!/usr/bin/env bash
# Block-sorting codec beside bzip2, on the corpus's large files: compressed
# size, compress (vela -j1, vela -j2, bzip2 -9) and decompress (vela -j1,
# vela -j2, bzip2 -d) speed in wall and CPU time, peak memory of vela at each
# thread count. Figures, not pass/fail. Usage: bench_bs.sh VELA CORPUSDIR
#
# Each comparison waits for an idle machine (bounded), runs the programs in
# turn for several rounds and keeps each one's best wall time (see
# codec_bench_lib.sh). Tables for charts: build/bench/codec-throughput-bs.dat
# and build/bench/codec-threads.dat.
set -eu
export LC_ALL=C
vela=${1:?usage: bench_bs.sh VELA CORPUSDIR}
corpus=${2:?usage: bench_bs.sh VELA CORPUSDIR}
command -v bzip2 >/dev/null || { echo "bench-bs: bzip2 is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/codec_bench_lib.sh"

throughput=$bench_out/codec-throughput-bs.dat
threads_dat=$bench_out/codec-threads.dat
throughput_header > "$throughput"
cat > "$threads_dat" <<'HEAD'
# vela's block-sorting codec on one thread and on two (-j1, -j2), best of the
# alternated runs by wall time.
# columns: file class operation threads wall_s cpu_s mbps_wall speedup peak_kib
#   operation: compress or decompress; speedup: wall time at -j1 / wall time at
#   this thread count; peak_kib: peak resident memory of the process.
HEAD

echo "Block-sorting codec (vela --codec=bs, -j1 and -j2) beside bzip2 -9 / bzip2 -d: best of $runs alternated runs"
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo "MB/s of uncompressed data per second of wall time; cpu = CPU seconds (user + system, all threads) of that run"
echo
row='%-21s %9s %6s %6s | %6s %6s %6s %5s %5s | %6s %6s %6s | %6s %6s %6s %5s %5s | %6s %6s %6s\n'
printf "$row" file bytes ratio ratio "c j1" "c j2" "c bz2" "j2/j1" "j2/bz" "cpu j1" "cpu j2" "cpu bz" \
  "d j1" "d j2" "d bz2" "j2/j1" "j2/bz" "cpu j1" "cpu j2" "cpu bz"
printf "$row" "" "" vela bzip2 "MB/s" "MB/s" "MB/s" "" "" s s s "MB/s" "MB/s" "MB/s" "" "" s s s
for file in $(large_files "$corpus"); do
  path=$corpus/$file
  size=$(stat -c %s "$path")
  "$vela" compress --codec=bs -j1 "$path" "$work/v1.bs"
  "$vela" compress --codec=bs -j2 "$path" "$work/v.bs"
  cmp -s "$work/v1.bs" "$work/v.bs" || { echo "bench-bs: $file: -j2 wrote another stream than -j1" >&2; exit 1; }
  for j in 1 2; do
    "$vela" decompress --codec=bs -j$j "$work/v.bs" "$work/v.out"
    cmp -s "$work/v.out" "$path" || { echo "bench-bs: $file did not round-trip at -j$j" >&2; exit 1; }
  done
  bzip2 -9 -c "$path" > "$work/b.bz2"
  vsize=$(stat -c %s "$work/v.bs")
  bsize=$(stat -c %s "$work/b.bz2")

  wait_idle
  time_best cj1 "$vela compress --codec=bs -j1 $path" cj2 "$vela compress --codec=bs -j2 $path" \
    cbz "bzip2 -9 -c $path"
  time_best dj1 "$vela decompress --codec=bs -j1 $work/v.bs" dj2 "$vela decompress --codec=bs -j2 $work/v.bs" \
    dbz "bzip2 -d -c $work/b.bz2"
  printf "$row" "$file" "$size" "$(ratio "$vsize" "$size")" "$(ratio "$bsize" "$size")" \
    "$(mbps "$size" "${wall[cj1]}")" "$(mbps "$size" "${wall[cj2]}")" "$(mbps "$size" "${wall[cbz]}")" \
    "$(speedup "${wall[cj2]}" "${wall[cj1]}")" "$(speedup "${wall[cj2]}" "${wall[cbz]}")" \
    "${cpu[cj1]}" "${cpu[cj2]}" "${cpu[cbz]}" \
    "$(mbps "$size" "${wall[dj1]}")" "$(mbps "$size" "${wall[dj2]}")" "$(mbps "$size" "${wall[dbz]}")" \
    "$(speedup "${wall[dj2]}" "${wall[dj1]}")" "$(speedup "${wall[dj2]}" "${wall[dbz]}")" \
    "${cpu[dj1]}" "${cpu[dj2]}" "${cpu[dbz]}"

  {
    throughput_row "$file" vela-bs-j1 compress "$size" cj1 "$vsize"
    throughput_row "$file" vela-bs-j2 compress "$size" cj2 "$vsize"
    throughput_row "$file" bzip2-9 compress "$size" cbz "$bsize"
    throughput_row "$file" vela-bs-j1 decompress "$size" dj1 "$vsize"
    throughput_row "$file" vela-bs-j2 decompress "$size" dj2 "$vsize"
    throughput_row "$file" bzip2-d decompress "$size" dbz "$bsize"
  } >> "$throughput"
  for op in c d; do
    operation=$([ $op = c ] && echo compress || echo decompress)
    for j in 1 2; do
      if [ $op = c ]; then
        peak=$(peak_kib "$vela" compress --codec=bs -j$j "$path")
      else
        peak=$(peak_kib "$vela" decompress --codec=bs -j$j "$work/v.bs")
      fi
      label=${op}j$j
      printf '%s %s %s %s %s %s %s %s %s\n' "$file" "${file%%/*}" "$operation" "$j" "${wall[$label]}" \
        "${cpu[$label]}" "$(mbps "$size" "${wall[$label]}")" "$(speedup "${wall[$label]}" "${wall[${op}j1]}")" \
        "$peak" >> "$threads_dat"
    done
  done
done
echo
echo "ratio = compressed / uncompressed size; j2/j1 = speed at -j2 / speed at -j1; j2/bz = vela -j2 speed / bzip2 speed (above 1: vela faster)"
echo "tables: $throughput, $threads_dat"
