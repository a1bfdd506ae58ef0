# Helpers for tests that drive windows with vela-drive.exe. Source it from a test
# script that runs under scripts/with_display.sh:
#   source tests/gui/drive.sh
#   drive_init /path/to/vela-drive.exe        # once; sets up Wine (scripts/wine_env.sh)
#   drive script.txt                          # runs a UTF-8 script; returns its status
#   drive - <<'SCRIPT' ... SCRIPT             # or a script on standard input
#   drive_winpath /unix/path                  # the path as the Wine programs see it (Z:\...)
#   drive_png shot.bmp shot.png               # a capture as PNG
# Scripts are UTF-8 (drive passes --utf8). Programs to drive are started by the
# script's own "run" line, so that they run on the display's Wine desktop
# ($VELA_DESKTOP, set by with_display.sh) where the driver looks for windows.

drive_init() {
  VELA_DRIVE=$(realpath "$1")
  local root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  source "$root/scripts/wine_env.sh"
  [ -f "$WINEPREFIX/system.reg" ] || "$root/scripts/wine_prefix.sh" >/dev/null || return 1
  [ -n "${DISPLAY:-}" ] || { echo "drive: no DISPLAY (run the test under scripts/with_display.sh)" >&2; return 1; }
}

# Wine closes a virtual desktop a little after the last program on it ended;
# a script that drives programs one after the other opens it again first. An
# explorer started while the old desktop is still closing joins it and ends
# with it, leaving no desktop: one that has ended without a desktop window is
# started again.
drive_desktop() {
  [ -n "${VELA_DESKTOP:-}" ] || return 0
  xwininfo -root -tree 2>/dev/null | grep -q "\"$VELA_DESKTOP - " && return 0
  local _ explorer=
  for _ in $(seq 300); do
    if [ -z "$explorer" ] || ! kill -0 "$explorer" 2>/dev/null; then
      "$VELA_WINE" explorer "/desktop=$VELA_DESKTOP,800x600" >/dev/null 2>&1 &
      explorer=$!
    fi
    xwininfo -root -tree 2>/dev/null | grep -q "\"$VELA_DESKTOP - " && return 0
    sleep 0.1
  done
  echo "drive: the Wine desktop $VELA_DESKTOP did not come back" >&2
  return 1
}

# A program that crashes ends with a status instead of waiting in Wine's debugger.
# A driver that finds the desktop gone after all (it can close between the look
# and the driver's start) has started nothing yet and runs once more.
drive() {
  local args=("$@") script= err status=1 attempt
  if [ "${args[-1]:-}" = - ]; then
    script=$(mktemp)
    cat >"$script"
    args[-1]=$(drive_winpath "$script")
  fi
  err=$(mktemp)
  for attempt in 1 2; do
    drive_desktop || break
    WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winedbg.exe=d" \
    "$VELA_WINE" "$VELA_DRIVE" --utf8 ${VELA_DESKTOP:+--desktop "$VELA_DESKTOP"} "${args[@]}" 2>"$err"
    status=$?
    [ $status != 0 ] && [ $attempt = 1 ] && grep -q "cannot use the desktop" "$err" || break
  done
  cat "$err" >&2
  rm -f "$err" ${script:+"$script"}
  return $status
}

drive_winpath() {
  local path
  path=$(realpath -m "$1")
  echo "Z:${path//\//\\}"
}

drive_png() {
  convert "$1" "$2"
}
