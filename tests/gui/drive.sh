# Helpers for tests that drive windows with vela-drive.exe. Source it from a test
# script that runs under scripts/with_display.sh:
#   source tests/gui/drive.sh
#   drive_init /path/to/vela-drive.exe        # once; sets up Wine (scripts/wine_env.sh)
#   drive script.txt                          # runs a UTF-8 script; returns its status
#   drive - <<'SCRIPT' ... SCRIPT             # or a script on standard input
#   drive_winpath /unix/path                  # the path as the Wine programs see it (Z:\...)
#   drive_png shot.bmp shot.png               # a capture as PNG
#   drive_reg_value KEY NAME [/reg:64]        # a registry value as UTF-8 ('' names the default)
#   drive_quote TEXT                          # TEXT as a double-quoted script string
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

# A string value of a key (HKLM\... or HKCU\...) as UTF-8, read from reg.exe's
# export, which is UTF-16 and so holds any text whatever the machine's code
# page (reg query prints in the console's code page). Empty when the key or
# the value is missing; NAME '' is the key's default value.
drive_reg_value() {
  local key=$1 name=$2 file
  file=$(mktemp --suffix=.reg)
  if "$VELA_WINE" reg export "$key" "$(drive_winpath "$file")" /y ${3:-} >/dev/null 2>&1; then
    iconv -f UTF-16 -t UTF-8 "$file" | tr -d '\r' | python3 -c '
import re, sys
name = sys.argv[1]
unescape = lambda text: re.sub(r"\\(.)", r"\1", text)
sections = 0
for line in sys.stdin.read().splitlines():
    if line.startswith("["):
        sections += 1
        continue
    m = re.match(r"""(@|"((?:[^"\\]|\\.)*)")="((?:[^"\\]|\\.)*)"$""", line)
    if sections == 1 and m and (m.group(1) == "@" and name == "" or m.group(1) != "@" and unescape(m.group(2)) == name):
        print(unescape(m.group(3)))
        break
' "$name"
  fi
  rm -f "$file"
}

drive_quote() {
  local text=${1//\\/\\\\}
  text=${text//\"/\\\"}
  printf '"%s"' "$text"
}
