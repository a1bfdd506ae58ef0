#!/usr/bin/env python3
"""Times the commands the codec benchmarks compare, fairly on a shared machine.

  codec_timing.py wait-idle
      Waits until the 1-minute load average is below 0.5, at most
      BENCH_IDLE_WAIT seconds (default 120); prints one line saying whether the
      machine was idle and the load it had when timing began.

  codec_timing.py time RUNS LABEL COMMAND [LABEL COMMAND ...]
      Runs the commands in turn, RUNS rounds (A B C A B C ...), so that a
      passing disturbance falls on all of them alike. COMMAND is one string,
      split like a shell word list and run without a shell, standard output to
      /dev/null. Prints one line per label:
          LABEL best-wall-s cpu-s-of-that-run best-cpu-s
      wall from a monotonic clock, CPU (user + system, all threads) from the
      child's own resource usage. (Not its peak memory: a child forked from
      this script starts with the script's.) A command that fails makes the
      script fail.
"""
import os
import shlex
import subprocess
import sys
import time


def wait_idle():
    limit = float(os.environ.get("BENCH_IDLE_WAIT", "120"))
    start = time.monotonic()
    load = os.getloadavg()[0]
    while load >= 0.5 and time.monotonic() - start < limit:
        time.sleep(2)
        load = os.getloadavg()[0]
    if load >= 0.5:
        print(f"machine loaded: load average {load:.2f} after waiting {limit:.0f} s; figures disturbed")
    else:
        print(f"machine idle: load average {load:.2f}")


def run_once(argv):
    start = time.monotonic()
    child = subprocess.Popen(argv, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f"codec_timing: '{shlex.join(argv)}' exited with {child.returncode}")
    return wall, usage.ru_utime + usage.ru_stime


def time_commands(runs, pairs):
    commands = [(label, shlex.split(command)) for label, command in pairs]
    best = {label: None for label, _ in commands}
    for _ in range(runs):
        for label, argv in commands:
            wall, cpu = run_once(argv)
            b = best[label]
            if b is None:
                best[label] = [wall, cpu, cpu]
            else:
                if wall < b[0]:
                    b[0], b[1] = wall, cpu
                b[2] = min(b[2], cpu)
    for label, _ in commands:
        wall, cpu, best_cpu = best[label]
        print(f"{label} {wall:.4f} {cpu:.4f} {best_cpu:.4f}")


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == "wait-idle":
        wait_idle()
    elif len(sys.argv) >= 5 and sys.argv[1] == "time" and len(sys.argv) % 2 == 1:
        pairs = list(zip(sys.argv[3::2], sys.argv[4::2]))
        time_commands(int(sys.argv[2]), pairs)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
