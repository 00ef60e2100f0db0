#!/usr/bin/env python3
"""Writes docs/screenshot.png: the panel under a headless sway with a query typed.

Usage: docs/make-screenshot.py [--theme docs/themes/NAME.conf] [path/to/tessaly] [output.png]

With --theme the panel is drawn with that configuration file (the themes' pictures in
docs/themes/ are made so).

The applications are fixtures with icons from the installed Adwaita theme; the configuration,
data and runtime directories are temporary, so the picture never shows the user's own files.
"""
import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
from headless_sway import HeadlessSway, read_pixel, wait_until  # noqa: E402

APPS = [
    ("Terminal", "utilities-terminal", "Command line"),
    ("Text Editor", "accessories-text-editor", "Edit text files"),
    ("Calculator", "accessories-calculator", "Arithmetic"),
    ("Files", "system-file-manager", "File manager"),
    ("Web Browser", "web-browser", "Browse the web"),
    ("System Settings", "preferences-system", "Preferences"),
    ("Office Suite", "applications-office", "Documents"),
    ("Task Manager", "utilities-system-monitor", "Processes"),
    ("Screenshot", "applets-screenshooter", "Take a picture of the screen"),
    ("Help", "help-browser", "Documentation"),
]
QUERY = "te"
WIDTH, HEIGHT = 1280, 720


def main():
    parser = argparse.ArgumentParser(description="Draws the panel under a headless sway.")
    parser.add_argument("--theme", help="configuration file to draw the panel with")
    parser.add_argument("binary", nargs="?", default=os.path.join(HERE, "..", "build", "src", "tessaly"))
    parser.add_argument("out", nargs="?", default=os.path.join(HERE, "screenshot.png"))
    args = parser.parse_args()
    binary, out = args.binary, args.out
    tmp = tempfile.mkdtemp(prefix="tessaly-shot-")
    try:
        if args.theme:
            os.makedirs(os.path.join(tmp, "config", "tessaly"))
            shutil.copy(args.theme, os.path.join(tmp, "config", "tessaly", "tessaly.conf"))
        apps = os.path.join(tmp, "data", "applications")
        os.makedirs(apps)
        for name, icon, generic in APPS:
            with open(os.path.join(apps, name.lower().replace(" ", "-") + ".desktop"), "w") as f:
                f.write(f"[Desktop Entry]\nType=Application\nName={name}\nGenericName={generic}\nIcon={icon}\nExec=/bin/true\n")
        # Only the fixtures are applications; the icon themes are the system's.
        share = os.path.join(tmp, "share")
        os.makedirs(share)
        os.symlink("/usr/share/icons", os.path.join(share, "icons"))
        env = {"HOME": tmp, "XDG_DATA_HOME": os.path.join(tmp, "data"), "XDG_DATA_DIRS": share,
               "XDG_CONFIG_HOME": os.path.join(tmp, "config"), "LANG": "C.UTF-8"}
        # A calm wallpaper colour, so the panel's border and translucency read in the picture.
        # Scale 2 for a crisp picture; the layout below is in logical units.
        with HeadlessSway(WIDTH * 2, HEIGHT * 2, extra_config="output * bg #3b4a5c solid_color\noutput HEADLESS-1 scale 2\n") as sway:
            daemon = sway.spawn([binary, "--daemon"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
            wait_until(lambda: glob.glob(os.path.join(sway.runtime_dir, ".tessaly-*.sock")), what="the socket")
            wallpaper = read_pixel(sway, WIDTH // 2, HEIGHT // 2)
            sway.run([binary], env=env, check=True, stdout=subprocess.DEVNULL)
            wait_until(lambda: read_pixel(sway, WIDTH // 2, HEIGHT // 2) != wallpaper, what="the panel")
            time.sleep(0.3)
            sway.type_text(QUERY)
            time.sleep(0.5)  # the picture is not a measurement: let every frame land
            # The panel with a margin of wallpaper around it.
            w, h, m = 400, 260, 24
            geometry = f"{(WIDTH - w) // 2 - m},{(HEIGHT - h) // 2 - m} {w + 2 * m}x{h + 2 * m}"
            sway.run(["grim", "-g", geometry, out], check=True)
            sway.end(daemon)
        print(f"wrote {out}")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
