#!/usr/bin/env bash
# Start-up of the installer with a large package: the time from starting the
# installer under Wine until its setup dialog is shown, for a package of 10,000
# entries (a script with 10,000 file sections), for the 64-bit stub and, where
# Wine can start 32-bit programs, the 32-bit one. Best of 5, after a warm-up run
# that starts the Wine server. The goal is under half a second. Figures, not
# pass/fail.
#
# Usage: bench_startup.sh VELA [CORPUSDIR]   (the corpus is not used)
# Environment: VELA_BENCH_RUNS (default 5), VELA_BENCH_FILES (default 10000).
# Writes build/bench/startup.dat: stub entries best_seconds median_seconds (also
# for the starter package of 3 entries, for comparison).
#
# The times come from vela-drive's log: its clock at the "run" line and at the
# line after "window", which it reaches once the dialog is visible (the driver
# looks every 50 ms, so figures are good to about 50 ms).
set -u
export LC_ALL=C
vela=${1:?usage: bench_startup.sh VELA [CORPUSDIR]}
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${VELA_BENCH_RUNS:-5}
files=${VELA_BENCH_FILES:-10000}
stub64=$root/build/win64/bin/vela-setup-x64.exe
stub32=$root/build/win32/bin/vela-setup.exe
driver=$root/build/win64/bin/vela-drive.exe

if [ -z "${VELA_BENCH_DISPLAY:-}" ]; then
  echo
  echo "Installer start-up with a package of $files entries (Wine; best of $runs)"
  if [ ! -f "$stub64" ] || [ ! -f "$driver" ] || ! command -v Xvfb >/dev/null || ! command -v wine >/dev/null; then
    echo "  needs the win64 build (vela-setup-x64.exe, vela-drive.exe), Wine and Xvfb: skipped"
    exit 0
  fi
  VELA_BENCH_DISPLAY=1 exec bash "$root/scripts/with_display.sh" bash "$0" "$@"
fi

source "$root/tests/gui/drive.sh"
drive_init "$driver" || exit 0
out=$root/build/bench
work=$out/startup
mkdir -p "$work"

# make_package COUNT: the package of COUNT entries (COUNT >= 3), made once: vela
# init's starter project with one file section per entry (the first two its
# program and readme, the last the uninstaller, the others in 100 folders).
make_package() {
  local files=$1 project=$work/project-$1 package=$work/startup-$1.pkg
  [ -f "$package" ] && return 0
  rm -rf "$project"
  "$vela" init "$project" >/dev/null || return 1
  python3 - "$project" "$files" <<'PY'
import os, sys
project, files = sys.argv[1], int(sys.argv[2])
script = open(os.path.join(project, "Vela.ini"), encoding="latin-1").read()
head = script[:script.index("Number of files=")]
sections = []
os.makedirs(os.path.join(project, "data"), exist_ok=True)
for i in range(files):
    if i == 0:
        name, create = "program.exe", "program.exe"
    elif i == 1:
        name, create = "readme.txt", "readme.txt"
    elif i == files - 1:
        name, create = "vela-uninstall.exe", "vela-uninstall.exe"
    else:
        name = "data/f%d.txt" % i
        create = "data%d\\f%d.txt" % (i % 100, i)
        with open(os.path.join(project, name), "w") as f:
            f.write("file %d\n" % i)
    sections.append("[%d]\nName=%s\nCreate name=%s\nCan uninstall=1\n" % (i, name, create))
open(os.path.join(project, "Vela.ini"), "w", encoding="latin-1").write(
    head + "Number of files=%d\n\n" % files + "\n".join(sections))
PY
  # The uninstaller a bare package cannot take from beside a stub.
  local uninstaller
  for uninstaller in "$root/build/win32/bin/vela-uninstall.exe" "$root/build/win64/bin/vela-uninstall-x64.exe"; do
    [ -f "$uninstaller" ] && cp "$uninstaller" "$project/vela-uninstall.exe" && break
  done
  "$vela" build "$project" -o "$package" --no-stub --quiet >"$work/build.txt" 2>&1 || {
    echo "  cannot build the package of $files entries:"; tail -n 5 "$work/build.txt"; return 1; }
}
counts="3 $files"
for count in $counts; do make_package "$count" || exit 1; done
title=$(sed -n 's/^Title=//p' "$work/project-$files/Vela.ini" 2>/dev/null | head -n 1)
title=${title:-My Product Setup}

source "$root/bench/load_wait.sh"

# once STUB PACKAGE: seconds from starting STUB on PACKAGE until its dialog is
# shown, or nothing.
once() {
  local log
  log=$(drive - <<SCRIPT 2>/dev/null
timeout 30000
run '$(drive_winpath "$1") $(drive_winpath "$2")'
window #32770 "$title"
echo shown
command 1027
wait-exit
SCRIPT
)
  local started shown
  started=$(printf '%s\n' "$log" | grep -m1 ' run ' | sed 's/^\[ *\([0-9.]*\)s\].*/\1/')
  shown=$(printf '%s\n' "$log" | grep -m1 '] shown' | sed 's/^\[ *\([0-9.]*\)s\].*/\1/')
  [ -n "$started" ] && [ -n "$shown" ] && LC_ALL=C printf '%.2f\n' "$(echo "$shown - $started" | bc -l)"
}

stubs=("x64 $stub64")
if [ "$VELA_WINE_CAN_RUN_32" = 1 ] && [ -f "$stub32" ]; then
  stubs+=("x86 $stub32")
fi
wait_for_idle || true
# Warm-up: the Wine server, the prefix's files and the stubs in the page cache.
for entry in "${stubs[@]}"; do once "${entry#* }" "$work/startup-$files.pkg" >/dev/null; done
for entry in "${stubs[@]}"; do
  for count in $counts; do : >"$work/times-${entry%% *}-$count"; done
done
for ((r = 0; r < runs; r++)); do
  for entry in "${stubs[@]}"; do  # alternated
    for count in $counts; do
      t=$(once "${entry#* }" "$work/startup-$count.pkg")
      [ -n "$t" ] && echo "$t" >>"$work/times-${entry%% *}-$count"
    done
  done
done
dat=$out/startup.dat
echo "# stub entries best_seconds median_seconds" >"$dat"
printf '  %-5s %8s %10s %10s  %s\n' stub entries best median "all runs (s)"
for entry in "${stubs[@]}"; do
  arch=${entry%% *}
  for count in $counts; do
    times=$(sort -n "$work/times-$arch-$count")
    if [ -z "$times" ]; then
      printf '  %-5s %8s  the dialog did not appear\n' "$arch" "$count"
      continue
    fi
    best=$(echo "$times" | head -n 1)
    median=$(echo "$times" | sed -n "$(( ($(echo "$times" | wc -l) + 1) / 2 ))p")
    LC_ALL=C printf '  %-5s %8s %9.2fs %9.2fs  %s\n' "$arch" "$count" "$best" "$median" \
      "$(for t in $times; do LC_ALL=C printf '%.2f ' "$t"; done)"
    LC_ALL=C printf '%s %s %.3f %.3f\n' "$arch" "$count" "$best" "$median" >>"$dat"
  done
done
echo "  (goal: under 0.5 s with $files entries; the 3-entry package shows the cost of starting at all."
echo "   Wall time only: the installer runs as a Wine process of its own, whose CPU time this script"
echo "   cannot see; table in ${dat#"$root"/})"
