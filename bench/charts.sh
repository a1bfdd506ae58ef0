#!/usr/bin/env bash
# Charts from the benchmark tables (build/bench/*.dat) as SVG files, drawn with
# gnuplot: codec throughput beside bzip2, gzip and lz4 per file class (decoding
# and encoding), what a second thread gives, and installation memory against
# entry size. A table that is missing is skipped with a note.
#   charts.sh [TABLES [CHARTS]]   (defaults: build/bench, build/bench/charts)
# CHARTS_FORMAT=png draws PNG images instead (cairo), for viewers without SVG.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
tables=${1:-$here/../build/bench}
charts=${2:-$tables/charts}
command -v gnuplot >/dev/null || { echo "charts: gnuplot is not installed (make deps installs it)"; exit 0; }
mkdir -p "$charts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

format=${CHARTS_FORMAT:-svg}
case $format in
  svg) terminal='svg size 760,420 dynamic font "sans,12" background rgb "white"' ;;
  png) terminal='pngcairo size 760,420 font "sans,10" background rgb "white"' ;;
  *) echo "charts: CHARTS_FORMAT is svg or png, not $format" >&2; exit 2 ;;
esac
common="set terminal $terminal
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set grid ytics lc rgb '#dddddd'
set key top left reverse Left noautotitle
set border 3
set xtics nomirror
set ytics nomirror"
drawn=()

# Throughput per file class and program: total bytes over total wall time of
# every file of the class, for one operation. Columns of the table:
# file class program operation bytes wall_s cpu_s mbps_wall mbps_cpu ratio.
throughput_chart() {  # operation title programs...
  local operation=$1 title=$2; shift 2
  local matrix=$work/$operation.txt
  awk -v op="$operation" -v programs="$*" '
    /^#/ || NF < 10 || $4 != op { next }
    { bytes[$2 SUBSEP $3] += $5; wall[$2 SUBSEP $3] += $6; classes[$2] = 1 }
    END {
      n = split(programs, p, " ")
      printf "class"; for (i = 1; i <= n; i++) printf " %s", p[i]; printf "\n"
      split("text bin rep", order, " ")
      for (c = 1; c <= 3; c++) {
        k = order[c]; if (!(k in classes)) continue
        printf "%s", k
        for (i = 1; i <= n; i++) {
          key = k SUBSEP p[i]
          printf " %s", (key in wall && wall[key] > 0) ? sprintf("%.1f", bytes[key] / wall[key] / 1e6) : "NaN"
        }
        printf "\n"
      }
    }' "$tables/codec-throughput.dat" > "$matrix"
  local columns
  columns=$(head -n 1 "$matrix" | wc -w)
  gnuplot <<GP
$common
set output "$charts/codec-$operation.$format"
set title "$title"
set ylabel "MB/s (uncompressed, wall time; log scale)"
set logscale y
set yrange [1:*]
set key outside right top
plot for [i=2:$columns] "$matrix" using i:xtic(1) title columnheader(i)
GP
  drawn+=("codec-$operation.$format")
}

if [ -f "$tables/codec-throughput.dat" ]; then
  throughput_chart decompress "Decoding speed by file class (higher is better)" \
    vela-bs-j2 vela-bs-j1 bzip2-d vela-lz gzip-d lz4-d
  throughput_chart compress "Encoding speed by file class (higher is better)" \
    vela-bs-j2 vela-bs-j1 bzip2-9 vela-lz gzip-9 lz4-1
else
  echo "charts: no codec-throughput.dat; run bench_bs.sh and bench_lz.sh first"
fi

# What the second thread gives: the speed-up at two threads of the block-sorting
# encoder and decoder (over every large file) and of vela build.
if [ -f "$tables/codec-threads.dat" ] || [ -f "$tables/build-threads.dat" ]; then
  {
    [ -f "$tables/codec-threads.dat" ] && awk '
      /^#/ || NF < 9 { next }
      { wall[$3 SUBSEP $4] += $5 }
      END {
        if (wall["compress" SUBSEP 2] > 0) printf "\"bs encode\" %.2f\n", wall["compress" SUBSEP 1] / wall["compress" SUBSEP 2]
        if (wall["decompress" SUBSEP 2] > 0) printf "\"bs decode\" %.2f\n", wall["decompress" SUBSEP 1] / wall["decompress" SUBSEP 2]
      }' "$tables/codec-threads.dat"
    [ -f "$tables/build-threads.dat" ] && awk '
      /^#/ || NF < 3 { next }
      { wall[$1] = $2 }
      END { if (wall[2] > 0) printf "\"vela build\" %.2f\n", wall[1] / wall[2] }' "$tables/build-threads.dat"
  } > "$work/threads.txt"
  gnuplot <<GP
$common
set output "$charts/threads.$format"
set title "Two threads against one (wall time; 2.0 is perfect)"
set ylabel "speed-up"
set yrange [0:2.2]
set xrange [-0.6:$(($(wc -l < "$work/threads.txt") - 1)).6]
set boxwidth 0.5
set style fill solid 0.85 border -1
plot "$work/threads.txt" using 0:2:xtic(1) with boxes lc rgb "#9b30d9" title "two threads / one", \
     "" using 0:2:(sprintf("%.2fx", \$2)) with labels offset 0,0.8 notitle, \
     1 with lines dt 2 lc rgb "#888888" title "one thread"
GP
  drawn+=("threads.$format")
else
  echo "charts: no thread tables; run bench_bs.sh and bench_build.sh first"
fi

# Installation memory against entry size. Columns: size_mb peak_rss_mb seconds
# cpu_seconds decompress_seconds decompress_rss_mb.
if [ -f "$tables/install-memory.dat" ]; then
  gnuplot <<GP
$common
set output "$charts/install-memory.$format"
set title "Peak memory installing one entry (lower is better)"
set style data linespoints
set logscale x 2
set xlabel "entry size (MB)"
set ylabel "peak resident memory (MB)"
set yrange [0:80]
set key right center
plot "$tables/install-memory.dat" using 1:2 title "vela install" lw 2 pt 7, \
     "" using 1:6 title "vela decompress -j1 (same stream)" lw 2 pt 5, \
     64 with lines dt 2 lc rgb "#cc0000" title "64 MB"
GP
  drawn+=("install-memory.$format")
else
  echo "charts: no install-memory.dat; run bench_install_memory.sh first"
fi

for chart in ${drawn[@]+"${drawn[@]}"}; do
  echo "chart: $charts/$chart"
done
