# Sourced by the shell tests. Checks that lean on a tool outside Vela (lnkinfo,
# strace, setpriv) ask here first:
#   if check_tool lnkinfo "the shortcut's target"; then ... fi
# Without the tool the check is skipped with a SKIP line on standard output,
# except under CI (CI=true), where everything is installed and a check that
# cannot run is a failure (the script's own fail function).
check_tool() {  # tool what-the-check-shows
  command -v "$1" >/dev/null 2>&1 && return 0
  if [ "${CI:-}" = true ]; then
    fail "$1 is not installed, so \"$2\" cannot be checked (CI=true needs every check)"
  else
    echo "SKIP: $2: $1 is not installed"
  fi
  return 1
}
