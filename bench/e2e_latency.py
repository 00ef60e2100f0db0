#!/usr/bin/env python3
"""Latency and memory of the running instance, measured from outside as a user feels them.

The daemon runs under a headless sway with WAYLAND_DEBUG=1; libwayland then logs every
request and event with a wall-clock timestamp in milliseconds. Times are taken on the same
clock in this script (the client's start), so:

  open        client exec -> the daemon's first wl_surface.commit after a buffer attach
  echo        wl_keyboard.key press -> the first commit after it (the typed letter shown)
  results     wl_keyboard.key press -> the last commit of the burst that follows it (the
              frame of that key's results; a burst ends after 300 ms without commits)
  shown       client exec -> the last commit of the burst (the picker's list on screen)

Usage: bench/e2e_latency.py [path/to/tessaly] [--runs N] [--quick]
"""
import argparse
import glob
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
from headless_sway import HeadlessSway, read_pixel, wait_until  # noqa: E402

LINE = re.compile(r"^\[\s*(\d+)\.(\d+)\]\s+(->\s+)?(\w+)@(\d+)\.(\w+)\((.*)\)")
# libwayland prints the wall clock's microseconds modulo 2^32, as milliseconds.
WRAP_MS = (1 << 32) / 1000.0


def now_ms():
    return (time.time_ns() // 1000 % (1 << 32)) / 1000.0


def elapsed(t, since):
    """t - since on the wrapping clock."""
    return (t - since) % WRAP_MS


def after(t, since):
    return elapsed(t, since) < WRAP_MS / 2


class DebugLog:
    """Parses the daemon's WAYLAND_DEBUG lines into (ms, outgoing, interface, method, args)."""

    def __init__(self, path):
        self.path = path

    def events(self):
        out = []
        with open(self.path, "rb") as f:
            for raw in f:
                m = LINE.match(raw.decode(errors="replace"))
                if m:
                    ms = int(m.group(1)) + int(m.group(2)) / 1000.0
                    out.append((ms, bool(m.group(3)), m.group(4), m.group(6), m.group(7)))
        return out

    def frames(self, since):
        """Commit times after `since` that follow an attach (a new buffer)."""
        times, attached = [], False
        for ms, outgoing, iface, method, _ in self.events():
            if not outgoing or iface != "wl_surface":
                continue
            if method == "attach":
                attached = True
            elif method == "commit" and attached:
                attached = False
                if after(ms, since):
                    times.append(ms)
        return times

    def key_presses(self, since):
        return [ms for ms, outgoing, iface, method, args in self.events()
                if not outgoing and iface == "wl_keyboard" and method == "key" and args.rstrip().endswith(", 1") and after(ms, since)]


def status_kib(pid, field):
    """A figure of /proc/PID/status in KiB (or a count, for fields such as Threads)."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def burst_end(frames, start, quiet=300.0):
    last = None
    for t in frames:
        if not after(t, start):
            continue
        if last is not None and elapsed(t, last) > quiet:
            break
        last = t
    return last


# The client's start is stamped by a tiny launcher right before it execs tessaly, so the
# script's own process-creation cost is not counted as the program's.
STAMP_SOURCE = r"""
#include <stdio.h>
#include <time.h>
#include <unistd.h>
int main(int argc, char** argv) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    unsigned long long us = (unsigned long long)ts.tv_sec * 1000000ULL + ts.tv_nsec / 1000;
    FILE* f = fopen(argv[1], "w");
    fprintf(f, "%llu\n", us);
    fclose(f);
    execv(argv[2], argv + 2);
    return 127;
}
"""


def build_stamper(tmp):
    src, exe = os.path.join(tmp, "stamp.c"), os.path.join(tmp, "stamp-exec")
    with open(src, "w") as f:
        f.write(STAMP_SOURCE)
    subprocess.run(["cc", "-O2", "-o", exe, src], check=True)
    return exe


class Bench:
    def __init__(self, binary, apps=0, config=""):
        self.binary = binary
        self.tmp = tempfile.mkdtemp(prefix="tessaly-bench-")
        self.sway = HeadlessSway()
        self.sway.start()
        data = os.path.join(self.tmp, "data")
        os.makedirs(os.path.join(data, "applications"))
        for i in range(apps):
            with open(os.path.join(data, "applications", f"app{i:04d}.desktop"), "w") as f:
                f.write(f"[Desktop Entry]\nType=Application\nName=Application {i:04d} {WORDS[i % len(WORDS)]}\n"
                        f"GenericName={WORDS[(i * 7) % len(WORDS)]} tool\nExec=/bin/true\n")
        os.makedirs(os.path.join(self.tmp, "config", "tessaly"))
        with open(os.path.join(self.tmp, "config", "tessaly", "tessaly.conf"), "w") as f:
            f.write(config)
        self.env = {"HOME": self.tmp, "XDG_DATA_HOME": data, "XDG_DATA_DIRS": os.path.join(self.tmp, "none"),
                    "XDG_CONFIG_HOME": os.path.join(self.tmp, "config"), "LANG": "C.UTF-8"}
        self.log_path = os.path.join(self.tmp, "wayland.log")
        log = open(self.log_path, "wb")
        self.daemon = self.sway.spawn([binary, "--daemon"], env=dict(self.env, WAYLAND_DEBUG="1", TESSALY_KEEP_STDERR="1"),
                                      stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log)
        wait_until(lambda: glob.glob(os.path.join(self.sway.runtime_dir, ".tessaly-*.sock")), what="the socket")
        self.log = DebugLog(self.log_path)
        self.stamper = build_stamper(self.tmp)
        self.stamp_file = os.path.join(self.tmp, "client-start")
        self.wallpaper = read_pixel(self.sway, 20, 20)

    def close(self):
        self.sway.stop()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def client(self, *args, stdin=None):
        if os.path.exists(self.stamp_file):
            os.unlink(self.stamp_file)
        proc = self.sway.spawn([self.stamper, self.stamp_file, self.binary, *args], env=self.env,
                               stdin=subprocess.PIPE if stdin else subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        if stdin:
            proc.stdin.write(stdin)
            proc.stdin.close()
        wait_until(lambda: os.path.exists(self.stamp_file) and os.path.getsize(self.stamp_file) > 0, what="the stamp")
        with open(self.stamp_file) as f:
            start = (int(f.read()) % (1 << 32)) / 1000.0
        return start, proc

    def panel_open(self):
        # Inside the panel, below any row a short list fills.
        return read_pixel(self.sway, 640, 350 + 120) != self.wallpaper

    def rss_kib(self):
        return status_kib(self.daemon.pid, "VmRSS")

    def open_panel(self, *args, stdin=None, timeout=10, what="open"):
        """Starts a client and waits until the panel shows; returns what client() does."""
        start, proc = self.client(*args, stdin=stdin)
        wait_until(self.panel_open, timeout=timeout, what=what)
        return start, proc

    def close_with_escape(self, proc=None):
        """Escape, then waits for `proc` (when given) to end and the panel to go."""
        self.sway.key("Escape")
        if proc is not None:
            proc.wait(timeout=10)
        wait_until(lambda: not self.panel_open(), what="close")

    def settle(self, seconds=0.4):
        time.sleep(seconds)  # lets the burst end; measurements come from the log, not this sleep

    def open_time(self):
        start, proc = self.client()
        proc.wait(timeout=10)
        wait_until(self.panel_open, what="open")
        wait_until(lambda: self.log.frames(start), what="first frame")
        first = elapsed(self.log.frames(start)[0], start)
        self.settle()
        self.close_with_escape()
        return first

    def key_times(self, text):
        """Types `text` one key at a time; returns lists of echo and results latencies."""
        echoes, results = [], []
        for ch in text:
            since = now_ms()
            self.sway.type_text(ch)
            self.settle()
            presses = self.log.key_presses(since)
            if not presses:
                continue
            frames = self.log.frames(presses[0])
            if frames:
                echoes.append(elapsed(frames[0], presses[0]))
                results.append(elapsed(burst_end(frames, presses[0]), presses[0]))
        return echoes, results


WORDS = ["editor", "browser", "terminal", "music", "player", "viewer", "files", "mail", "office", "paint",
         "calendar", "notes", "clock", "camera", "maps", "weather", "chat", "video", "games", "settings"]


def dmenu_input(count):
    """Standard input for a --dmenu picker of `count` options."""
    return "".join(f"option {i:07d} {WORDS[i % len(WORDS)]}\n" for i in range(count)).encode()


def med(xs):
    return f"{statistics.median(xs):7.2f} ms" if xs else "    n/a"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary", nargs="?", default=os.path.join(HERE, "..", "build", "src", "tessaly"))
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--quick", action="store_true", help="skip the 1,000,000-option and 500-cycle runs")
    a = ap.parse_args()
    print(f"machine: {os.cpu_count()} online processors")

    b = Bench(a.binary, apps=1000)
    try:
        b.settle(2.0)  # finders may finish their tables in the background after the socket exists
        print(f"daemon RSS after start-up (1,000 apps, all finders): {b.rss_kib() / 1024:.1f} MiB")
        opens = [b.open_time() for _ in range(a.runs)]
        print(f"open (client exec -> first frame):         median {med(opens)}  all {[round(x, 2) for x in opens]}")

        def typing(label, text, prefix=""):
            """Key latencies of `text` typed into a fresh panel (after `prefix`, not measured)."""
            b.open_panel()
            b.settle()
            if prefix:
                b.sway.type_text(prefix)
                b.settle()
            e, r = b.key_times(text)
            print(f"{label + ': key -> echo':<43}median {med(e)}")
            print(f"{label + ': key -> results frame':<43}median {med(r)}")
            b.close_with_escape()

        typing("desktop, 1,000 apps", "applicat")
        typing("unicode", "latin", prefix=".")

        # Before the option lists, whose freed memory the allocator keeps.
        if not a.quick:
            def cycle():
                b.client("-t")[1].wait(timeout=10)
                wait_until(b.panel_open, what="open")
                b.client("-t")[1].wait(timeout=10)
                wait_until(lambda: not b.panel_open(), what="close")
            for _ in range(50):
                cycle()
            rss50 = b.rss_kib()
            for _ in range(450):
                cycle()
            rss500 = b.rss_kib()
            print(f"VmRSS after 50 open/close cycles {rss50 / 1024:.2f} MiB, after 500 {rss500 / 1024:.2f} MiB, "
                  f"growth {(rss500 - rss50) / 1024:.2f} MiB")
        for count in ([100_000] if a.quick else [100_000, 1_000_000]):
            stdin = dmenu_input(count)
            shown, keys = [], []
            rss = 0
            for _ in range(a.runs if count < 1_000_000 else 2):
                start, proc = b.open_panel("--dmenu", stdin=stdin, timeout=30, what="picker")
                b.settle(1.5 if count >= 1_000_000 else 0.5)
                shown.append(elapsed(burst_end(b.log.frames(start), start), start))
                rss = max(rss, b.rss_kib())
                _, r = b.key_times("12")
                keys += r
                b.close_with_escape(proc)
            print(f"dmenu {count:>9,}: list shown {med(shown)}, key -> results frame {med(keys)}, daemon RSS {rss / 1024:.1f} MiB")

    finally:
        b.close()


if __name__ == "__main__":
    main()
