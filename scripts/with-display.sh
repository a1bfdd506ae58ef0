#!/usr/bin/env bash
# Runs a command on a private virtual X display: starts Xvfb on a free display
# number, exports DISPLAY, runs the command and stops Xvfb again. The command's
# exit status is the script's. Used for the tests that open windows.
#   scripts/with-display.sh COMMAND [ARGUMENTS...]
set -u
if [ $# -eq 0 ]; then
    echo "usage: with-display.sh COMMAND [ARGUMENTS...]" >&2
    exit 2
fi
number_file=$(mktemp)
# -displayfd: Xvfb picks an unused display number and writes it once it accepts connections.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
xvfb=$!
stop() {
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
    rm -f "$number_file"
}
trap stop EXIT
for _ in $(seq 200); do
    [ -s "$number_file" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
done
number=$(tr -d '[:space:]' <"$number_file")
if [ -z "$number" ]; then
    echo "with-display: Xvfb did not start" >&2
    exit 1
fi
export DISPLAY=":$number"
"$@"
status=$?
exit $status
