#!/usr/bin/env python3
"""Resident memory of the running instance, for the two memory goals.

  start-up   VmRSS 2 s after the socket exists, 1,000 applications, every finder built
             (the calculator not used yet)
  dmenu      highest VmRSS while a --dmenu list of 100,000 options is shown, over several
             pickers in a row (each one typed into, then closed)
  closed     VmRSS once the last of those pickers has closed

Each run starts a fresh headless sway and daemon; the medians of all runs are printed, and with
--detail the daemon's /proc/PID/smaps_rollup and per-mapping heap figures too.

Usage: bench/daemon_memory.py [path/to/tessaly] [--runs N] [--options N] [--detail]
"""
import argparse
import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from e2e_latency import Bench, dmenu_input, status_kib  # noqa: E402


def rollup(pid):
    with open(f"/proc/{pid}/smaps_rollup") as f:
        return "".join(line for line in f if line.split(":")[0] in
                       ("Rss", "Pss_Anon", "Pss_File", "Anonymous", "Private_Dirty", "Shared_Clean"))


def anon_mappings(pid, top=8):
    """The largest resident mappings, anonymous ones by address (heap, arenas, stacks)."""
    rows, current = [], None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            parts = line.split()
            if "-" in parts[0] and not parts[0].endswith(":"):
                current = [parts[0], parts[5] if len(parts) > 5 else "[anon]", 0]
                rows.append(current)
            elif parts[0] == "Rss:" and current:
                current[2] = int(parts[1])
    rows.sort(key=lambda r: -r[2])
    return "".join(f"  {r[2]:>7} KiB  {r[1]}  {r[0]}\n" for r in rows[:top])


def one_run(binary, options, detail):
    b = Bench(binary, apps=1000)
    try:
        pid = b.daemon.pid
        b.settle(2.0)
        startup = status_kib(pid, "VmRSS")
        if detail:
            print(f"-- after start-up: VmRSS {startup} KiB, threads {status_kib(pid, 'Threads')}")
            print(rollup(pid) + anon_mappings(pid), end="")
        stdin = dmenu_input(options)
        peak = 0
        for _ in range(3):
            _, proc = b.open_panel("--dmenu", stdin=stdin, timeout=30, what="picker")
            b.settle(0.5)
            peak = max(peak, status_kib(pid, "VmRSS"))
            b.key_times("12")
            peak = max(peak, status_kib(pid, "VmRSS"))
            b.close_with_escape(proc)
        b.settle(0.5)
        closed = status_kib(pid, "VmRSS")
        if detail:
            print(f"-- with {options:,} options (peak VmRSS {peak} KiB), after the last picker closed:")
            print(rollup(pid) + anon_mappings(pid), end="")
        return startup, peak, closed
    finally:
        b.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary", nargs="?", default=os.path.join(HERE, "..", "build", "src", "tessaly"))
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--options", type=int, default=100_000)
    ap.add_argument("--detail", action="store_true")
    a = ap.parse_args()
    print(f"machine: {os.cpu_count()} online processors")
    runs = [one_run(a.binary, a.options, a.detail) for _ in range(a.runs)]
    startup = [r[0] / 1024 for r in runs]
    peak = [r[1] / 1024 for r in runs]
    print(f"start-up RSS: median {statistics.median(startup):.1f} MiB  all {[round(x, 1) for x in startup]}")
    print(f"dmenu {a.options:,} RSS: median {statistics.median(peak):.1f} MiB  all {[round(x, 1) for x in peak]}")
    closed = [r[2] / 1024 for r in runs]
    print(f"after the pickers closed: median {statistics.median(closed):.1f} MiB  all {[round(x, 1) for x in closed]}")


if __name__ == "__main__":
    main()
