# Sourced by the benchmark scripts: wait_for_idle waits (at most 120 s) for the
# load average to drop below 0.5, and says so when the machine stays loaded.
wait_for_idle() {
  local load waited=0
  while :; do
    load=$(cut -d' ' -f1 /proc/loadavg)
    if [ "$(echo "$load < 0.5" | LC_ALL=C bc -l)" = 1 ]; then return; fi
    if [ "$waited" -ge 120 ]; then
      echo "  (the machine is loaded: load average $load after waiting ${waited} s; figures may be high)"
      return
    fi
    sleep 5
    waited=$((waited + 5))
  done
}
