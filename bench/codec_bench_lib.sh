# Shared by bench_bs.sh and bench_lz.sh (sourced): the corpus's large files,
# the wait for an idle machine, alternated best-of-N timing, and the .dat tables
# written under the build tree for charts.
#
# Environment: BENCH_RUNS (rounds per comparison, default 5), BENCH_IDLE_WAIT
# (seconds to wait for a load average below 0.5 before each file, default 120;
# after one wait runs out the rest wait 10 s), BENCH_ALL=1 (every corpus file,
# not only those of 1,000,000 bytes and more), BENCH_OUT (where the .dat
# tables go, default build/bench of the source tree).
bench_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
runs=${BENCH_RUNS:-5}
bench_out=${BENCH_OUT:-$bench_here/../build/bench}
mkdir -p "$bench_out"
bench_out=$(cd "$bench_out" && pwd)
idle_wait=${BENCH_IDLE_WAIT:-120}

# large_files CORPUS: the files compared, one a line, as paths below CORPUS.
large_files() {
  (cd "$1" && find . -type f ! -name MANIFEST | sed 's|^\./||' | sort) | while read -r name; do
    if [ "${BENCH_ALL:-0}" = 1 ] || [ "$(stat -c %s "$1/$name")" -ge 1000000 ]; then
      echo "$name"
    fi
  done
}

# wait_idle: waits for an idle machine (bounded) and prints how it went; after
# one wait ran out, the later ones wait 10 s.
source "$bench_here/load_wait.sh"
wait_idle() {
  wait_for_idle "$idle_wait" || idle_wait=10
}

# time_best LABEL COMMAND [LABEL COMMAND ...]: alternated rounds; sets
# wall[LABEL] (best wall seconds) and cpu[LABEL] (CPU seconds of that run).
declare -A wall cpu
time_best() {
  local label w c best
  while read -r label w c best; do
    wall[$label]=$w
    cpu[$label]=$c
  done < <(python3 "$bench_here/codec_timing.py" time "$runs" "$@")
}

# peak_kib COMMAND...: peak resident memory of one run, in KiB (- without GNU time).
peak_kib() {
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f %M -o "$work/peak" "$@" > /dev/null && tail -n 1 "$work/peak"
  else
    echo -
  fi
}

mbps() { echo "$1 / 1000000 / $2" | bc -l | xargs printf '%.1f'; }
ratio() { echo "$1 / $2" | bc -l | xargs printf '%.3f'; }
speedup() { echo "$2 / $1" | bc -l | xargs printf '%.2f'; }  # how many times faster the first time is

# The header of a throughput table.
throughput_header() {
  cat <<'HEAD'
# Codec throughput, one row per file, program and operation (best of the
# alternated runs by wall time; CPU time of that same run, all threads).
# columns: file class program operation bytes wall_s cpu_s mbps_wall mbps_cpu ratio
#   file: corpus path; class: text, bin or rep; program: e.g. vela-bs-j2,
#   bzip2-9, gzip-9, lz4-1; operation: compress or decompress; bytes: input
#   size uncompressed; mbps_*: uncompressed MB (10^6 bytes) per second of wall
#   or CPU time; ratio: compressed size / uncompressed size.
HEAD
}

# throughput_row FILE PROGRAM OPERATION BYTES LABEL COMPRESSED-BYTES
throughput_row() {
  printf '%s %s %s %s %s %s %s %s %s %s\n' "$1" "${1%%/*}" "$2" "$3" "$4" "${wall[$5]}" "${cpu[$5]}" \
    "$(mbps "$4" "${wall[$5]}")" "$(mbps "$4" "${cpu[$5]}")" "$(ratio "$6" "$4")"
}
