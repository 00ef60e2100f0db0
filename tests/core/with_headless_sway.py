#!/usr/bin/env python3
"""Runs a command inside a headless sway session and returns its exit status.

The command finds the session's Wayland socket (an absolute path) in
TESSALY_TEST_WAYLAND_SOCKET; tests link it into their own runtime folders, so each test keeps
a private XDG_RUNTIME_DIR while its first instances reach a real compositor.
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from headless_sway import HeadlessSway  # noqa: E402


def main():
    if len(sys.argv) < 2:
        print("usage: with_headless_sway.py command [arg ...]")
        return 2
    with HeadlessSway(keyboard=False) as sway:
        env = dict(os.environ)
        env["TESSALY_TEST_WAYLAND_SOCKET"] = os.path.join(sway.runtime_dir, sway.display)
        return subprocess.run(sys.argv[1:], env=env).returncode


if __name__ == "__main__":
    sys.exit(main())
