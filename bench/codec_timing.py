#!/usr/bin/env python3
"""Times the commands the codec benchmarks compare, fairly on a shared machine.

(The wait for an idle machine before each comparison is load_wait.sh's.)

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
    if len(sys.argv) >= 5 and sys.argv[1] == "time" and len(sys.argv) % 2 == 1:
        pairs = list(zip(sys.argv[3::2], sys.argv[4::2]))
        time_commands(int(sys.argv[2]), pairs)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
