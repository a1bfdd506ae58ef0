# Sourced by the benchmark scripts. wait_for_idle [SECONDS] waits at most
# SECONDS (default BENCH_IDLE_WAIT, else 120) for the 1-minute load average to
# drop below 0.5, then prints how it went in one line, sets idle_load to the
# load it ended at, and returns 1 when the machine stayed loaded.
wait_for_idle() {
  local limit=${1:-${BENCH_IDLE_WAIT:-120}} waited=0
  while :; do
    idle_load=$(cut -d' ' -f1 /proc/loadavg)
    if [ "$(echo "$idle_load < 0.5" | LC_ALL=C bc -l)" = 1 ]; then
      echo "  (machine idle: load average $idle_load)"
      return 0
    fi
    if [ "$waited" -ge "$limit" ]; then
      echo "  (the machine is loaded: load average $idle_load after waiting ${waited} s; figures may be high)"
      return 1
    fi
    sleep 5
    waited=$((waited + 5))
  done
}
