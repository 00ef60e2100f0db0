#!/usr/bin/env python3
"""The demo panel on headless sway: it shows, looks right, takes typing from a keyboard that
appears only after it opened, and closes and reopens.

Usage: sway_smoke.py <path of tessaly-toolkit-demo>
"""

import os
import queue
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from headless_sway import TIMEOUT_SCALE, HarnessError, HeadlessSway, wait_until  # noqa: E402

OUTPUT = (1280, 720)
PANEL = (400, 260)
LEFT = (OUTPUT[0] - PANEL[0]) // 2
TOP = (OUTPUT[1] - PANEL[1]) // 2
DESKTOP = (63, 63, 63)  # what sway shows where no surface is


def blend(argb, under):
    a = ((argb >> 24) & 0xFF) / 255.0
    rgb = ((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF)
    return tuple(round(c * a + u * (1 - a)) for c, u in zip(rgb, under))


def darken(rgb, factor):
    return tuple(round(c * (1 - factor)) for c in rgb)


BACKGROUND = blend(0xF21E2127, DESKTOP)          # palette entry 0 over the desktop
BORDER = darken((0x7A, 0xA2, 0xF7), 0.2)         # palette entry 6 darkened by 0.2


class Demo:
    def __init__(self, sway, binary):
        self.proc = sway.spawn([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.lines = queue.Queue()
        self.seen = []
        self.stderr = []
        threading.Thread(target=self._pump, args=(self.proc.stdout, self.lines), daemon=True).start()
        threading.Thread(target=self._pump_err, daemon=True).start()

    @staticmethod
    def _pump(stream, q):
        for raw in stream:
            q.put(raw.decode(errors="replace").rstrip("\n"))

    def _pump_err(self):
        for raw in self.proc.stderr:
            self.stderr.append(raw.decode(errors="replace"))

    def send(self, command):
        self.proc.stdin.write((command + "\n").encode())
        self.proc.stdin.flush()

    def expect(self, line, timeout=10.0):
        """Waits for `line` among the lines printed since the last expect()."""
        timeout *= TIMEOUT_SCALE
        deadline = time.monotonic() + timeout
        while True:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise HarnessError(f"no line {line!r} within {timeout}s; seen: {self.seen[-20:]}")
            try:
                got = self.lines.get(timeout=remaining)
            except queue.Empty:
                continue
            self.seen.append(got)
            if got == line:
                return


def near(actual, expected, tolerance):
    return all(abs(a - e) <= tolerance for a, e in zip(actual[:3], expected))


def check_pixel(shot, x, y, expected, tolerance, what):
    actual = shot.pixel(x, y)
    if not near(actual, expected, tolerance):
        raise AssertionError(f"{what}: pixel ({x}, {y}) is {actual[:3]}, expected about {expected}")


def panel_visible(sway):
    shot = sway.screenshot()
    return near(shot.pixel(LEFT + PANEL[0] // 2, TOP + PANEL[1] - 20), BACKGROUND, 4), shot


def main():
    binary = sys.argv[1]
    # No keyboard at first: the one typing later appears only after the panel is open.
    with HeadlessSway(width=OUTPUT[0], height=OUTPUT[1], keyboard=False) as sway:
        demo = Demo(sway, binary)
        demo.expect("opened")
        demo.expect("frame")
        sway.wait_for_layer_surface("tessaly-demo")

        shot = wait_until(lambda: (lambda v: v[1] if v[0] else None)(panel_visible(sway)), 5, what="the panel on screen")
        check_pixel(shot, LEFT + PANEL[0] // 2, TOP + PANEL[1] - 20, BACKGROUND, 4, "panel background")
        check_pixel(shot, LEFT, TOP + PANEL[1] // 2, BORDER, 8, "left border")
        check_pixel(shot, LEFT + PANEL[0] - 1, TOP + PANEL[1] // 2, BORDER, 8, "right border")
        check_pixel(shot, LEFT + PANEL[0] // 2, TOP, BORDER, 8, "top border")
        check_pixel(shot, LEFT - 2, TOP + PANEL[1] // 2, DESKTOP, 2, "outside the panel")

        sway.plug_keyboard()
        sway.type_text("te")
        demo.expect("edited t")
        demo.expect("edited te")
        sway.key("BackSpace")
        demo.expect("edited t")

        for round_ in range(3):
            demo.send("close")
            demo.expect("closed")
            # Closing destroys the layer surface; opening makes a new one.
            sway.wait_for_layer_surface("tessaly-demo", present=False)
            wait_until(lambda: not panel_visible(sway)[0], 5, what=f"the panel to go (round {round_})")
            demo.send("open")
            demo.expect("opened")
            demo.expect("frame")
            wait_until(lambda: panel_visible(sway)[0], 5, what=f"the panel to come back (round {round_})")
            sway.type_text("x")
            demo.expect("edited x")

        # Held keys repeat (from our own timer): sway's default is 600 ms delay, 25 per second.
        # The key stays down until two repeats came, however long a loaded machine takes; ending
        # the program that holds it releases it.
        pressed = time.monotonic()
        holder = sway.spawn(["wtype", "-P", "a", "-s", "600000", "-p", "a"])
        demo.expect("edited xaaa")
        holder.terminate()
        holder.wait(timeout=10)
        demo.send("close")
        demo.expect("closed")
        held = time.monotonic() - pressed
        repeats = [line for line in demo.seen if line.startswith("edited xa")]
        if len(repeats) > 25 * held + 3:
            raise AssertionError(f"the held key repeated {len(repeats)} times in {held:.1f} s")
        demo.send("open")
        demo.expect("opened")

        # An output scale of 2: the panel follows with buffers of twice the pixels, so its
        # 1-unit border is 2 sharp pixels at the panel's physical edge.
        sway.set_scale(2)
        demo.expect("scale 2")
        left, top = (OUTPUT[0] - 2 * PANEL[0]) // 2, (OUTPUT[1] - 2 * PANEL[1]) // 2
        shot = wait_until(lambda: (lambda s: s if near(s.pixel(left + 1, top + PANEL[1]), BORDER, 8) else None)(sway.screenshot()), 5,
                          what="the panel at scale 2")
        check_pixel(shot, left, top + PANEL[1], BORDER, 8, "left border at scale 2, outer pixel")
        check_pixel(shot, left + 1, top + PANEL[1], BORDER, 8, "left border at scale 2, inner pixel")
        check_pixel(shot, left + 2, top + PANEL[1], BACKGROUND, 4, "background inside the border at scale 2")
        sway.set_scale(1)
        demo.expect("scale 1")

        # Escape reaches the window while the search box has the focus.
        sway.key("Escape")
        demo.expect("closed")

        demo.send("quit")
        code = demo.proc.wait(timeout=10)
        if code != 0:
            raise AssertionError(f"the demo exited with {code}")
        if "".join(demo.stderr):
            raise AssertionError(f"the demo wrote to standard error: {''.join(demo.stderr)!r}")
    print("sway smoke: all checks passed")


if __name__ == "__main__":
    try:
        main()
    except (AssertionError, HarnessError) as e:
        print(f"FAILED: {e}")
        sys.exit(1)
