#!/usr/bin/env bash
# Building a package with one and with two compressing threads: `vela build -j 1`
# against `vela build -j 2` on a project of about 50 files of mixed kinds and
# sizes cut from the benchmark corpus. The two are run alternately, five times
# each, after waiting (at most 120 s) for the machine to be idle; the best wall
# time of each is printed with the CPU time (user + system) of that run, and the
# speed-up. Figures, not pass/fail; the packages must be the same byte for byte.
# Writes build/bench/build-threads.dat: threads, wall seconds, CPU seconds.
# Usage: bench_build.sh VELA CORPUSDIR   (BENCH_IDLE_WAIT=S waits S seconds, not 120)
set -eu
export LC_ALL=C
vela=${1:?usage: bench_build.sh VELA CORPUSDIR}
corpus=${2:?usage: bench_build.sh VELA CORPUSDIR}
here=$(cd "$(dirname "$0")" && pwd)
results=$here/../build/bench
[ -x /usr/bin/time ] || { echo "bench-build: GNU time (/usr/bin/time) is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ---- the project: slices of every corpus file, in a cycle of sizes -------------
proj=$work/proj
mkdir -p "$proj"
sizes=(40000 150000 400000 90000 700000 20000 250000)
files=()
n=0
while read -r source; do
  length=$(stat -c %s "$source")
  offset=0
  for size in "${sizes[@]}"; do
    [ $((offset + size)) -le "$length" ] || break
    name=$(printf 'file%02d-%s' "$n" "$(basename "$source")")
    tail -c +$((offset + 1)) "$source" | head -c "$size" > "$proj/$name"
    files+=("$name")
    offset=$((offset + size))
    n=$((n + 1))
  done
done < <(find "$corpus" -type f ! -name MANIFEST | sort)
: > "$proj/empty.txt"
files+=(empty.txt)
printf 'MZ stand-in uninstaller' > "$proj/vela-uninstall.exe"
files+=(vela-uninstall.exe)
{
  printf '[General]\nProduct name=Benchmark\nRegistry key=Software\\Benchmark\nDefault folder=C:\\Benchmark\nNumber of files=%d\n' "${#files[@]}"
  for i in "${!files[@]}"; do
    printf '[%d]\nName=%s\nCreate name=%s\n' "$i" "${files[$i]}" "${files[$i]}"
  done
} > "$proj/Vela.ini"
printf '[Main]\ncomplete=Done\n' > "$proj/English.clg"
# A real picture, as vela check wants: 100 x 100 pixels, 30 KB.
convert -seed 1 -size 100x100 plasma:fractal "BMP3:$proj/logo.bmp" 2>/dev/null ||
  { echo "bench-build: ImageMagick's convert is needed for the logo" >&2; exit 1; }
total=$(du -cb "$proj" | tail -n 1 | cut -f1)

# ---- an idle machine, if it comes within 120 s ----------------------------------
source "$(dirname "$0")/load_wait.sh"
wait_for_idle || true
loaded=$idle_load

# ---- the runs ------------------------------------------------------------------
# run JOBS: one build; prints "wall cpu"
run() {
  local start end cpu
  start=$(date +%s.%N)
  /usr/bin/time -f '%U %S' -o "$work/time" "$vela" build "$proj" -o "$work/pkg-$1" --no-stub --quiet -j "$1" >/dev/null
  end=$(date +%s.%N)
  cpu=$(tail -n 1 "$work/time")
  echo "$(echo "$end - $start" | bc -l) $(echo "${cpu% *} + ${cpu#* }" | bc -l)"
}
declare -A best_wall best_cpu
export SOURCE_DATE_EPOCH=0  # the same time stamps, so that the packages can be compared
for _ in 1 2 3 4 5; do
  for jobs in 1 2; do
    read -r wall cpu <<< "$(run "$jobs")"
    if [ -z "${best_wall[$jobs]:-}" ] || [ "$(echo "$wall < ${best_wall[$jobs]}" | bc -l)" = 1 ]; then
      best_wall[$jobs]=$wall
      best_cpu[$jobs]=$cpu
    fi
  done
done
cmp -s "$work/pkg-1" "$work/pkg-2" || { echo "bench-build: -j 1 and -j 2 gave different packages" >&2; exit 1; }

echo
echo "vela build -j 1 against -j 2: ${#files[@]} files, $total bytes, best of 5 ($(nproc) cores, load $loaded)"
printf '%-8s %10s %10s\n' threads "wall s" "cpu s"
mkdir -p "$results"
echo "# threads wall_seconds cpu_seconds  (vela build, ${#files[@]} files, $total bytes, best of 5)" > "$results/build-threads.dat"
for jobs in 1 2; do
  printf '%-8d %10.3f %10.3f\n' "$jobs" "${best_wall[$jobs]}" "${best_cpu[$jobs]}"
  printf '%d %.3f %.3f\n' "$jobs" "${best_wall[$jobs]}" "${best_cpu[$jobs]}" >> "$results/build-threads.dat"
done
printf 'speed-up with two threads: %.2fx (wall time of -j 1 / -j 2; goal: at least 1.7x)\n' \
  "$(echo "${best_wall[1]} / ${best_wall[2]}" | bc -l)"
