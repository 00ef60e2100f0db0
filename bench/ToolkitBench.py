#!/usr/bin/env python3
"""Toolkit figures that need a compositor, measured on headless sway.

Usage: bench/ToolkitBench.py <build dir>   (a build with -DTESSALY_BUILD_BENCH=ON)

1. ToolkitBench's BM_OpenToFirstBuffer: window->open() to the first buffer committed.
2. Idle wake-ups of the demo panel: the sum of voluntary_ctxt_switches over all its threads,
   growth over 10 s while hidden and 10 s while open and idle (both should be 0).
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from headless_sway import HeadlessSway, wait_until  # noqa: E402

IDLE_SECONDS = 10


def context_switches(pid):
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        total += int(line.split()[1])
        except FileNotFoundError:
            pass  # a thread that just ended
    return total


def idle_growth(pid, seconds):
    before = context_switches(pid)
    time.sleep(seconds)
    return context_switches(pid) - before


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build-bench"
    bench = os.path.join(build, "bench", "ToolkitBench")
    demo = os.path.join(build, "examples", "tessaly-toolkit-demo")
    print(f"machine: {os.cpu_count()} cores")
    with HeadlessSway() as sway:
        out = sway.run([bench, "--benchmark_filter=OpenToFirstBuffer"], capture_output=True, timeout=120)
        print(out.stdout.decode())

        proc = sway.spawn([demo], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        os.set_blocking(proc.stdout.fileno(), False)
        seen = b""

        def saw(word):
            nonlocal seen
            chunk = proc.stdout.read()
            if chunk:
                seen += chunk
            return word.encode() in seen

        wait_until(lambda: saw("frame"), 10, what="the demo's first frame")
        time.sleep(0.5)  # let the compositor's configure traffic settle
        print(f"open and idle: +{idle_growth(proc.pid, IDLE_SECONDS)} voluntary context switches in {IDLE_SECONDS} s")
        proc.stdin.write(b"close\n")
        proc.stdin.flush()
        wait_until(lambda: saw("closed"), 10, what="the demo to close")
        time.sleep(0.5)
        print(f"hidden: +{idle_growth(proc.pid, IDLE_SECONDS)} voluntary context switches in {IDLE_SECONDS} s")
        proc.stdin.write(b"quit\n")
        proc.stdin.flush()
        proc.wait(timeout=10)


if __name__ == "__main__":
    main()
