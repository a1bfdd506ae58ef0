#!/usr/bin/env bash
# Runs a command with a virtual X display of its own, for tests that show windows.
#   scripts/with_display.sh CMD [ARGS...]
# Starts Xvfb on a free display number (Xvfb picks it), exports DISPLAY, starts a Wine
# virtual desktop on it (it draws the window frames and captions that screen shots
# show; its name is exported as VELA_DESKTOP for vela-drive --desktop), runs the
# command, stops what it started and returns the command's exit status.
# VELA_WINE_DESKTOP=0 skips the Wine desktop.
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
[ $# -gt 0 ] || { echo "usage: with_display.sh CMD [ARGS...]" >&2; exit 2; }

work=$(mktemp -d)
xvfb_pid=
desktop_pid=
stop() {
  [ -n "$desktop_pid" ] && kill "$desktop_pid" 2>/dev/null && wait "$desktop_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap stop EXIT

# Xvfb writes the display number it chose to descriptor 3 once it accepts clients.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  grep -q '^[0-9]' "$work/display" 2>/dev/null && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
number=$(head -n1 "$work/display" 2>/dev/null)
if [ -z "$number" ]; then
  echo "with-display: Xvfb did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$number"

if [ "${VELA_WINE_DESKTOP:-1}" != 0 ]; then
  source "$root/scripts/wine_env.sh"
  [ -f "$WINEPREFIX/system.reg" ] || "$root/scripts/wine_prefix.sh" >/dev/null || exit 1
  # One desktop per run: the Wine server of the prefix is shared by all displays,
  # a desktop lives on the display that created it, and display numbers recur.
  # The desktop is ready when its window is on the display. Wine may take a while on
  # a busy machine, above all when it has to start its server first; a desktop that
  # has not appeared after a minute is given up and a second one started (seen once
  # on a loaded machine: the window never came, while the next desktop did).
  ready=0
  for attempt in 1 2; do
    export VELA_DESKTOP="vela$number-$$-$attempt"
    "$VELA_WINE" explorer "/desktop=$VELA_DESKTOP,800x600" >"$work/desktop.log" 2>&1 &
    desktop_pid=$!
    for _ in $(seq 600); do
      if xwininfo -root -tree 2>/dev/null | grep -q "\"$VELA_DESKTOP - "; then ready=1; break; fi
      kill -0 "$desktop_pid" 2>/dev/null || break
      sleep 0.1
    done
    [ $ready = 1 ] && break
    echo "with-display: the Wine desktop $VELA_DESKTOP did not appear on $DISPLAY (attempt $attempt)" >&2
    cat "$work/desktop.log" >&2
    kill "$desktop_pid" 2>/dev/null && wait "$desktop_pid" 2>/dev/null
    desktop_pid=
  done
  [ $ready = 1 ] || exit 1
fi

"$@"
status=$?
exit $status
