#!/usr/bin/env python3
"""A headless sway session for tests that drive real Wayland clients.

Usage:

    from headless_sway import HeadlessSway

    with HeadlessSway() as sway:
        proc = sway.spawn([binary, "--verbose"], stdout=subprocess.PIPE)
        sway.wait_for_layer_surface("tessaly")
        sway.type_text("fire")
        png = sway.screenshot()
        r, g, b, a = png.pixel(640, 360)

The session runs sway with the headless backend and the pixman renderer on one output of
1280x720. When the tests run as root, sway runs as an unprivileged user made for the purpose
(root clients can still connect to its socket). A virtual keyboard stays plugged for the whole
session unless the session is made with keyboard=False; plug_keyboard() adds one later.

Only the Python standard library is used.
"""

import glob
import json
import os
import pwd
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import zlib

TEST_USER = "tessaly-test"
# Slow builds (sanitizers) and loaded machines stretch every wait by this factor; a wait only
# lasts this long when something is already wrong.
TIMEOUT_SCALE = float(os.environ.get("TESSALY_TEST_TIMEOUT_SCALE", "1") or "1")
DEFAULT_TIMEOUT = 10.0


class HarnessError(RuntimeError):
    pass


def wait_until(predicate, timeout=DEFAULT_TIMEOUT, interval=0.01, what="condition"):
    """Polls `predicate` until it returns a true value; raises HarnessError after `timeout`
    (stretched by TIMEOUT_SCALE)."""
    timeout *= TIMEOUT_SCALE
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise HarnessError(f"timed out after {timeout:.1f}s waiting for {what}")
        time.sleep(interval)


class Png:
    """A decoded 8-bit PNG (greyscale, RGB, RGBA, grey+alpha; not interlaced, no palette)."""

    def __init__(self, width, height, channels, rows):
        self.width = width
        self.height = height
        self.channels = channels
        self.rows = rows  # list of bytes, one per row, `channels` bytes per pixel

    def pixel(self, x, y):
        """(r, g, b, a) at pixel (x, y)."""
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError(f"pixel ({x}, {y}) outside {self.width}x{self.height}")
        row = self.rows[y]
        p = row[x * self.channels:(x + 1) * self.channels]
        if self.channels == 1:
            return (p[0], p[0], p[0], 255)
        if self.channels == 2:
            return (p[0], p[0], p[0], p[1])
        if self.channels == 3:
            return (p[0], p[1], p[2], 255)
        return (p[0], p[1], p[2], p[3])

    @staticmethod
    def decode(data):
        if data[:8] != b"\x89PNG\r\n\x1a\n":
            raise HarnessError("not a PNG file")
        pos = 8
        idat = b""
        width = height = depth = ctype = interlace = None
        while pos < len(data):
            (length,) = struct.unpack(">I", data[pos:pos + 4])
            kind = data[pos + 4:pos + 8]
            body = data[pos + 8:pos + 8 + length]
            pos += 12 + length
            if kind == b"IHDR":
                width, height, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
            elif kind == b"IDAT":
                idat += body
            elif kind == b"IEND":
                break
        if width is None:
            raise HarnessError("PNG without header")
        channels = {0: 1, 2: 3, 4: 2, 6: 4}.get(ctype)
        if depth != 8 or channels is None or interlace != 0:
            raise HarnessError(f"unsupported PNG (depth {depth}, colour type {ctype}, interlace {interlace})")
        raw = zlib.decompress(idat)
        stride = width * channels
        rows = []
        prev = bytearray(stride)
        offset = 0
        for _ in range(height):
            ftype = raw[offset]
            line = bytearray(raw[offset + 1:offset + 1 + stride])
            offset += 1 + stride
            bpp = channels
            if ftype == 1:
                for i in range(bpp, stride):
                    line[i] = (line[i] + line[i - bpp]) & 0xFF
            elif ftype == 2:
                for i in range(stride):
                    line[i] = (line[i] + prev[i]) & 0xFF
            elif ftype == 3:
                for i in range(stride):
                    left = line[i - bpp] if i >= bpp else 0
                    line[i] = (line[i] + ((left + prev[i]) >> 1)) & 0xFF
            elif ftype == 4:
                for i in range(stride):
                    a = line[i - bpp] if i >= bpp else 0
                    b = prev[i]
                    c = prev[i - bpp] if i >= bpp else 0
                    p = a + b - c
                    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                    pred = a if (pa <= pb and pa <= pc) else (b if pb <= pc else c)
                    line[i] = (line[i] + pred) & 0xFF
            elif ftype != 0:
                raise HarnessError(f"bad PNG filter {ftype}")
            rows.append(bytes(line))
            prev = line
        return Png(width, height, channels, rows)

    @staticmethod
    def load(path):
        with open(path, "rb") as f:
            return Png.decode(f.read())


def ensure_test_user():
    """Creates the unprivileged test user once; returns its passwd entry."""
    error = ""
    # Tests running side by side may race for /etc/passwd's lock: try again for a while.
    for _ in range(50):
        try:
            return pwd.getpwnam(TEST_USER)
        except KeyError:
            pass
        result = subprocess.run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", TEST_USER],
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=30)
        if result.returncode == 0:
            return pwd.getpwnam(TEST_USER)
        error = result.stderr.decode(errors="replace").strip()
        time.sleep(0.1)
    raise HarnessError(f"cannot create user {TEST_USER}: {error}")


class HeadlessSway:
    def __init__(self, width=1280, height=720, keyboard=True, extra_config="", timeout=DEFAULT_TIMEOUT):
        self.width = width
        self.height = height
        self.want_keyboard = keyboard
        self.extra_config = extra_config
        self.timeout = timeout
        self.sway = None
        self.sway_log = None
        self.keyboards = []
        self.children = []
        self.workdir = None
        self.runtime_dir = None
        self.display = None
        self.swaysock = None
        self.user = None

    # ---- lifetime ----

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def start(self):
        for tool in ("sway", "swaymsg", "wtype", "grim"):
            if shutil.which(tool) is None:
                raise HarnessError(f"{tool} is not installed")
        self.workdir = tempfile.mkdtemp(prefix="tessaly-sway-")
        os.chmod(self.workdir, 0o755)
        self.runtime_dir = os.path.join(self.workdir, "runtime")
        os.mkdir(self.runtime_dir, 0o700)
        home = os.path.join(self.workdir, "home")
        os.mkdir(home, 0o755)
        uid = gid = None
        if os.geteuid() == 0:
            self.user = ensure_test_user()
            uid, gid = self.user.pw_uid, self.user.pw_gid
            os.chown(self.runtime_dir, uid, gid)
            os.chown(home, uid, gid)
        os.chmod(self.runtime_dir, 0o700)

        config = os.path.join(self.workdir, "sway.conf")
        with open(config, "w") as f:
            f.write(f"output HEADLESS-1 resolution {self.width}x{self.height}\n")
            f.write("default_border none\n")
            f.write(self.extra_config)
        os.chmod(config, 0o644)

        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": home,
            "XDG_RUNTIME_DIR": self.runtime_dir,
            "WLR_BACKENDS": "headless",
            "WLR_RENDERER": "pixman",
            "WLR_LIBINPUT_NO_DEVICES": "1",
            "LANG": "C.UTF-8",
        }
        self.sway_log = open(os.path.join(self.workdir, "sway.log"), "wb")
        kwargs = {}
        if uid is not None:
            kwargs = {"user": uid, "group": gid, "extra_groups": []}
        # The debug log is the only place sway 1.7 names layer surfaces (layer_surfaces()).
        self.sway = subprocess.Popen(["sway", "-d", "-c", config], env=env, stdin=subprocess.DEVNULL,
                                     stdout=self.sway_log, stderr=subprocess.STDOUT, start_new_session=True, **kwargs)

        def sockets_ready():
            if self.sway.poll() is not None:
                raise HarnessError(f"sway exited with {self.sway.returncode}; log:\n{self.log()}")
            waylands = [p for p in glob.glob(os.path.join(self.runtime_dir, "wayland-*")) if not p.endswith(".lock")]
            ipcs = glob.glob(os.path.join(self.runtime_dir, "sway-ipc.*.sock"))
            if waylands and ipcs:
                return os.path.basename(waylands[0]), ipcs[0]
            return None

        try:
            self.display, self.swaysock = wait_until(sockets_ready, self.timeout, what="the sway sockets")
            wait_until(self._outputs_ready, self.timeout, what="the headless output")
            if self.want_keyboard:
                self.plug_keyboard()
        except BaseException:
            self.stop()
            raise

    def stop(self):
        for proc in self.children + self.keyboards:
            self._end(proc)
        self.children.clear()
        self.keyboards.clear()
        if self.sway is not None:
            self._end(self.sway)
            self.sway = None
        if self.sway_log is not None:
            self.sway_log.close()
            self.sway_log = None
        if self.workdir:
            shutil.rmtree(self.workdir, ignore_errors=True)
            self.workdir = None

    @staticmethod
    def _end(proc, timeout=5.0):
        if proc.poll() is not None:
            return
        try:
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(timeout=timeout)
        except ProcessLookupError:
            pass

    def log(self, full=False):
        """sway's log (its end only, unless `full`)."""
        try:
            with open(os.path.join(self.workdir, "sway.log"), "rb") as f:
                text = f.read().decode(errors="replace")
        except OSError:
            return ""
        return text if full else text[-4000:]

    # ---- clients ----

    def env(self, extra=None):
        """The environment for a client of this session."""
        env = dict(os.environ)
        for key in ("WAYLAND_SOCKET", "DISPLAY", "SWAYSOCK"):
            env.pop(key, None)
        env["WAYLAND_DISPLAY"] = self.display
        env["XDG_RUNTIME_DIR"] = self.runtime_dir
        env["SWAYSOCK"] = self.swaysock
        if extra:
            env.update(extra)
        return env

    def spawn(self, argv, env=None, **kwargs):
        """Starts a client; it is ended (by its PID) when the session stops."""
        proc = subprocess.Popen(argv, env=self.env(env), **kwargs)
        self.children.append(proc)
        return proc

    def run(self, argv, env=None, timeout=DEFAULT_TIMEOUT, **kwargs):
        """Runs a client to its end and returns the CompletedProcess."""
        return subprocess.run(argv, env=self.env(env), timeout=timeout * TIMEOUT_SCALE, **kwargs)

    def end(self, proc, timeout=5.0):
        """Ends a client started with spawn()."""
        self._end(proc, timeout)
        if proc in self.children:
            self.children.remove(proc)

    # ---- compositor state ----

    def swaymsg(self, *args, raw=False):
        out = subprocess.run(["swaymsg", "-s", self.swaysock, "-r", *args], capture_output=True, timeout=self.timeout)
        if out.returncode != 0:
            raise HarnessError(f"swaymsg {' '.join(args)} failed: {out.stdout.decode(errors='replace')}{out.stderr.decode(errors='replace')}")
        return out.stdout.decode() if raw else json.loads(out.stdout or b"null")

    def _outputs_ready(self):
        try:
            return any(o.get("active") for o in self.swaymsg("-t", "get_outputs"))
        except (HarnessError, json.JSONDecodeError, subprocess.TimeoutExpired):
            return False

    def keyboard_count(self):
        return sum(1 for i in self.swaymsg("-t", "get_inputs") if i.get("type") == "keyboard")

    def layer_surfaces(self, namespace=None):
        """Namespaces of the layer surfaces that exist now, one entry per surface.

        sway 1.7's IPC does not list layer surfaces; its debug log names each one made and
        destroyed, so this reads the log. A surface exists from its creation (it is configured
        and mapped a moment later: wait for its pixels when they matter) until it is destroyed.
        """
        alive = {}
        for line in self.log(full=True).splitlines():
            made = line.find("new layer surface: namespace ")
            if made >= 0:
                rest = line[made + len("new layer surface: namespace "):]
                name = rest.split(" layer ")[0]
                alive[name] = alive.get(name, 0) + 1
                continue
            gone = line.find("Layer surface destroyed (")
            if gone >= 0 and line.endswith(")"):
                name = line[gone + len("Layer surface destroyed ("):-1]
                if alive.get(name, 0) > 0:
                    alive[name] -= 1
        found = [n for n, count in alive.items() for _ in range(count)]
        return [n for n in found if namespace is None or n == namespace]

    def wait_for_layer_surface(self, namespace, present=True, timeout=None):
        """Waits until a layer surface of `namespace` exists (or, present=False, until none does)."""
        wait_until(lambda: bool(self.layer_surfaces(namespace)) == present, timeout or self.timeout,
                   what=f"a layer surface {namespace!r} to {'appear' if present else 'go'}")

    def set_scale(self, scale):
        self.swaymsg("output", "HEADLESS-1", "scale", str(scale))

    # ---- input ----

    def plug_keyboard(self):
        """Adds a virtual keyboard that stays plugged until the session ends."""
        before = self.keyboard_count()
        # wtype's keyboard exists while it runs: press a key nobody uses, then hold on.
        proc = subprocess.Popen(["wtype", "-k", "F24", "-s", "2000000"], env=self.env(),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.keyboards.append(proc)
        wait_until(lambda: self.keyboard_count() > before, self.timeout, what="the virtual keyboard")
        return proc

    def type_text(self, text, delay_ms=0):
        args = ["wtype"]
        if delay_ms:
            args += ["-d", str(delay_ms)]
        self.run(args + ["--", text], check=True)

    def key(self, *names, modifiers=()):
        """Presses and releases keys by XKB name ("Return", "BackSpace"), holding `modifiers` ("ctrl")."""
        args = ["wtype"]
        for m in modifiers:
            args += ["-M", m]
        for n in names:
            args += ["-k", n]
        for m in modifiers:
            args += ["-m", m]
        self.run(args, check=True)

    def hold(self, name, ms):
        """Holds the key `name` down for `ms` milliseconds (the client repeats it itself)."""
        self.run(["wtype", "-P", name, "-s", str(ms), "-p", name], check=True, timeout=self.timeout + ms / 1000.0)

    # ---- output ----

    def screenshot(self, path=None):
        """Takes a screenshot of the whole output and returns it decoded (Png)."""
        own = path is None
        if own:
            path = os.path.join(self.workdir, f"shot-{time.monotonic_ns()}.png")
        self.run(["grim", "-t", "png", "-l", "0", path], check=True)
        try:
            return Png.load(path)
        finally:
            if own:
                os.unlink(path)


def read_pixel(session, x, y):
    """One pixel (r, g, b) of the session's output, read with grim as a 1x1 PPM (far cheaper
    than a whole screenshot, so it suits polling)."""
    res = session.run(["grim", "-t", "ppm", "-g", f"{x},{y} 1x1", "-"], capture_output=True, check=True)
    return tuple(res.stdout[-3:])


if __name__ == "__main__":
    with HeadlessSway() as session:
        print(f"sway up on {session.display}, {session.keyboard_count()} keyboard(s)")
        shot = session.screenshot()
        print(f"screenshot {shot.width}x{shot.height}, centre pixel {shot.pixel(shot.width // 2, shot.height // 2)}")

