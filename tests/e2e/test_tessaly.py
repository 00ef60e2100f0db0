#!/usr/bin/env python3
"""End-to-end tests: the real tessaly binary under a headless sway, driven with wtype and a
virtual pointer, observed through standard output, the clipboard, files and screenshots.

Each test has its own sway, runtime directory and HOME/XDG directories with fixture
applications, so the tests may run in parallel and never touch the machine's user files.
"""
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, HERE)

from headless_sway import TIMEOUT_SCALE, HeadlessSway, HarnessError, read_pixel, wait_until  # noqa: E402
from vpointer import VirtualPointer  # noqa: E402

BIN = os.environ.get("TESSALY_BIN", "tessaly")
WIDTH, HEIGHT = 1280, 720
# The panel is 400x260, centred; rows start under the search box, the separator and the gaps.
PANEL_X, PANEL_Y = (WIDTH - 400) // 2, (HEIGHT - 260) // 2
ROW_TOP = PANEL_Y + 4 + 28 + 4 + 1 + 4
ROW_PITCH = 28  # 2 x 11 pt + 4, plus the 2-unit gap


def processes_of(runtime, argument=None):
    """PIDs of the processes whose XDG_RUNTIME_DIR is `runtime` (and that were started with
    `argument`, when given)."""
    pids = []
    for env_path in glob.glob("/proc/[0-9]*/environ"):
        try:
            with open(env_path, "rb") as f:
                env = f.read().split(b"\0")
            with open(env_path[:-len("environ")] + "cmdline", "rb") as f:
                argv = f.read().split(b"\0")
        except OSError:
            continue
        if b"XDG_RUNTIME_DIR=" + runtime.encode() in env and (argument is None or argument in argv):
            pids.append(int(env_path.split("/")[2]))
    return pids


def row_centre(i):
    return PANEL_X + 200, ROW_TOP + i * ROW_PITCH + 13


class TessalyCase(unittest.TestCase):
    config = ""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="tessaly-e2e-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.home = self._dir("home")
        self.data_home = self._dir("data")
        self.apps = self._dir("data/applications")
        self.config_home = self._dir("config")
        self.markers = self._dir("markers")
        self.bin_dir = self._dir("bin")
        self._dir("share")
        if self.config:
            with open(os.path.join(self._dir("config/tessaly"), "tessaly.conf"), "w") as f:
                f.write(self.config)
        self.sway = HeadlessSway(WIDTH, HEIGHT)
        self.sway.start()
        self.addCleanup(self.sway.stop)
        self.daemon = None
        self._instances = []
        self.addCleanup(self._end_instances)

    def _dir(self, rel):
        path = os.path.join(self.tmp, rel)
        os.makedirs(path, exist_ok=True)
        return path

    def env(self, **extra):
        env = {
            "HOME": self.home,
            "XDG_DATA_HOME": self.data_home,
            "XDG_DATA_DIRS": os.path.join(self.tmp, "share"),
            "XDG_CONFIG_HOME": self.config_home,
            "XDG_CACHE_HOME": self._dir("cache"),
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            "PATH": self.bin_dir + ":" + os.environ.get("PATH", "/usr/bin:/bin"),
        }
        env.update(extra)
        return env

    def add_app(self, name, key, body=""):
        """A desktop file whose command writes markers/<key> (then runs `body`)."""
        script = os.path.join(self.bin_dir, f"launch-{key}")
        with open(script, "w") as f:
            f.write(f"#!/bin/sh\necho launched >> '{self.markers}/{key}'\n{body}")
        os.chmod(script, 0o755)
        path = os.path.join(self.apps, f"{key}.desktop")
        tmp = path + ".tmp"
        with open(tmp, "w") as f:
            f.write(f"[Desktop Entry]\nType=Application\nName={name}\nExec={script}\n")
        os.rename(tmp, path)  # appears whole to the directory watch

    def fake_wl_copy(self):
        """Puts a wl-copy first on PATH that records its arguments, one per line, then its input."""
        script = os.path.join(self.bin_dir, "wl-copy")
        with open(script, "w") as f:
            f.write(f"#!/bin/sh\n{{ for a in \"$@\"; do printf 'arg %s\\n' \"$a\"; done; cat; }} > '{self.tmp}/copying'\n"
                    f"mv '{self.tmp}/copying' '{self.tmp}/copied'\n")
        os.chmod(script, 0o755)
        return os.path.join(self.tmp, "copied")

    def marker(self, key):
        return os.path.join(self.markers, key)

    # ---- the program ----

    def start_daemon(self, *args, stderr_path=None):
        """Starts the first instance, its log in daemon.log; its standard error goes there too
        unless `stderr_path` names a file of its own."""
        self.desktop_pixel()  # read while nothing of ours is on the screen
        self.daemon_log = os.path.join(self.tmp, "daemon.log")
        out = open(self.daemon_log, "wb")
        self.addCleanup(out.close)
        err = subprocess.STDOUT
        if stderr_path:
            err = open(stderr_path, "wb")
            self.addCleanup(err.close)
        self.daemon = self.sway.spawn([BIN, *args], env=self.env(), stdin=subprocess.DEVNULL, stdout=out,
                                      stderr=err)
        wait_until(self._socket_ready, what="the tessaly socket")

    def _socket_ready(self):
        if self.daemon.poll() is not None:
            raise HarnessError(f"tessaly exited with {self.daemon.returncode}:\n{self.read_log()}")
        return glob.glob(os.path.join(self.sway.runtime_dir, ".tessaly-*.sock"))

    def instance_pids(self):
        """The instances running for this test's session (started by pickers, not by the test),
        ended when the test ends."""
        pids = processes_of(self.sway.runtime_dir, b"--daemon")
        for pid in pids:
            if pid not in self._instances:
                self._instances.append(pid)
        return pids

    def _end_instances(self):
        for pid in self._instances:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass

    def read_log(self):
        with open(self.daemon_log, "rb") as f:
            return f.read().decode(errors="replace")

    def run_client(self, *args):
        res = self.sway.run([BIN, *args], env=self.env(), stdin=subprocess.DEVNULL, capture_output=True)
        self.assertEqual(res.returncode, 0, res.stdout)
        return res

    def dmenu(self, options):
        """Starts a later instance that picks from `options`; returns the process (stdout piped)."""
        proc = self.sway.spawn([BIN, "--dmenu"], env=self.env(), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)
        proc.stdin.write(("\n".join(options) + "\n").encode())
        proc.stdin.close()
        return proc

    def picker_with_rows(self, options):
        """dmenu(options), once its list is on the screen."""
        picker = self.dmenu(options)
        self.wait_open()
        self.wait_rows()
        return picker

    def virtual_pointer(self):
        """A pointer on the session's seat, unplugged at the end of the test. Make it before the
        daemon starts, so the daemon's seat has a pointer from the beginning (events sent right
        after a pointer appears may precede the client's binding of it)."""
        pointer = VirtualPointer(WIDTH, HEIGHT, os.path.join(self.sway.runtime_dir, self.sway.display))
        self.addCleanup(pointer.close)
        return pointer

    def finish(self, proc, timeout=10):
        proc.stdin = None  # already written and closed
        out, _ = proc.communicate(timeout=timeout)
        return proc.returncode, out.decode(errors="replace")

    def pixel(self, x, y):
        return read_pixel(self.sway, x, y)

    def panel_shown(self):
        return self.pixel(PANEL_X + 200, PANEL_Y + 200) != self.desktop_pixel()

    def wait_open(self):
        wait_until(self.panel_shown, what="the panel")

    def wait_closed(self):
        wait_until(lambda: not self.panel_shown(), what="the panel to close")

    def desktop_pixel(self):
        if not hasattr(self, "_desktop"):
            self._desktop = self.pixel(20, 20)
        return self._desktop

    def row_has_ink(self, i):
        """Whether row i shows a label (some pixel of its text band differs from the panel)."""
        shot = self.sway.screenshot()
        y = row_centre(i)[1]
        panel = shot.pixel(PANEL_X + 392, PANEL_Y + 250)
        return any(shot.pixel(x, y + dy) != panel for x in range(PANEL_X + 6, PANEL_X + 80) for dy in (-3, 0, 3))

    def wait_rows(self):
        """Until the first row's highlight is drawn: a list is shown."""
        x = PANEL_X + 392
        wait_until(lambda: self.pixel(x, row_centre(0)[1]) != self.pixel(x, PANEL_Y + 250), what="the result rows")


class PickerTest(TessalyCase):
    def test_dmenu_pick_and_escape_against_a_running_daemon(self):
        self.start_daemon("--daemon")
        picker = self.dmenu(["apple", "banana", "cherry"])
        self.wait_open()
        self.sway.type_text("ban")
        self.sway.key("Return")
        code, out = self.finish(picker)
        self.assertEqual((code, out), (0, "banana\n"))
        self.wait_closed()

        picker = self.dmenu(["apple", "banana"])
        self.wait_open()
        self.sway.key("Escape")
        code, out = self.finish(picker)
        self.assertEqual((code, out), (0, "Exited without selection\n"))
        self.wait_closed()

    def test_a_huge_label_leaves_the_daemon_free_for_the_next_client(self):
        # One option of "a" and 200,000 combining marks once held the loop for 91 s: a second
        # client's handshake (3 s limit) failed meanwhile.
        self.start_daemon("--daemon")
        picker = self.picker_with_rows(["a" + "\u0301" * 200000, "b"])
        started = time.monotonic()
        self.run_client("--toggle")
        self.assertLess(time.monotonic() - started, 3 * TIMEOUT_SCALE)
        code, out = self.finish(picker)
        self.assertEqual((code, out), (0, "Exited without selection\n"))

    def test_a_key_released_during_a_stall_is_not_repeated_after_it(self):
        # The repeat timer is armed by the press; the daemon then stalls past the repeat delay
        # while the release waits on its socket. Once it runs again, the release must count
        # first: 8 x Down + Return once gave line 9.
        self.start_daemon("--daemon")
        picker = self.picker_with_rows([f"line {i}" for i in range(10)])
        holder = self.sway.spawn(["wtype", "-P", "Down", "-s", "400", "-p", "Down"], stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.15)  # the press is handled and the timer armed (sway's repeat delay is 600 ms)
        os.kill(self.daemon.pid, signal.SIGSTOP)
        try:
            holder.wait(timeout=10)
            time.sleep(1.0)  # well past the repeat delay
        finally:
            os.kill(self.daemon.pid, signal.SIGCONT)
        self.sway.key("Return")
        code, out = self.finish(picker)
        self.assertEqual((code, out), (0, "line 1\n"))

    def test_picker_arriving_while_the_launcher_shows_apps_gets_its_own_list_and_answer(self):
        self.add_app("Web Browser", "web")
        self.start_daemon("--daemon")
        self.run_client()
        self.wait_open()
        self.sway.type_text("web")
        self.wait_rows()
        self.assertFalse(self.row_has_ink(1))  # one application
        picker = self.dmenu(["yes", "no"])
        wait_until(lambda: self.row_has_ink(1), what="the picker's two options")
        self.sway.key("Return")
        code, out = self.finish(picker)
        self.assertEqual((code, out), (0, "yes\n"))
        self.wait_closed()
        self.assertFalse(os.path.exists(self.marker("web")))

    def test_two_pickers_in_turn(self):
        self.start_daemon("--daemon")
        first = self.picker_with_rows(["apple", "banana"])
        second = self.dmenu(["cherry", "date"])
        code, out = self.finish(first)
        self.assertEqual((code, out), (0, "Exited without selection\n"))
        self.sway.type_text("dat")
        self.sway.key("Return")
        code, out = self.finish(second)
        self.assertEqual((code, out), (0, "date\n"))

    def test_index_prints_the_place_of_the_picked_duplicate(self):
        self.start_daemon("--daemon")
        proc = self.sway.spawn([BIN, "-m", "--index", "-i"], env=self.env(), stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        proc.stdin.write(b"same\nother\nsame\n")
        proc.stdin.close()
        self.wait_open()
        self.wait_rows()
        self.sway.key("Down", "Down", "Return")
        self.assertEqual(self.finish(proc), (0, "2\n"))

    @staticmethod
    def search_row(shot, top):
        """The pixels of the left half of the search row of a panel whose top edge is at `top`."""
        return tuple(tuple(shot.pixel(x, y) for x in range(PANEL_X + 4, PANEL_X + 200, 2))
                     for y in range(top + 6, top + 30, 2))

    def test_prompt_and_lines_change_this_opening_only(self):
        self.start_daemon("--daemon")
        picker = self.picker_with_rows(["one", "two"])
        plain = self.search_row(self.sway.screenshot(), PANEL_Y)
        self.sway.key("Escape")
        self.finish(picker)
        self.wait_closed()

        proc = self.sway.spawn([BIN, "-o", "one,two", "-p", "Choose a number:", "-l", "3"], env=self.env(),
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        # Three rows: the panel is 45 units of search row and gaps plus 3 row pitches tall.
        height = 45 + 3 * ROW_PITCH
        top = (HEIGHT - height) // 2
        wait_until(lambda: self.pixel(PANEL_X + 200, top + 3) != self.desktop_pixel(), what="the shorter panel")
        self.assertEqual(self.pixel(PANEL_X + 200, top + height + 3), self.desktop_pixel())
        self.assertEqual(self.pixel(PANEL_X + 200, PANEL_Y + 3), self.desktop_pixel())
        # The prompt comes before the placeholder, which moves right.
        self.assertNotEqual(self.search_row(self.sway.screenshot(), top), plain)
        self.sway.key("Escape")
        self.assertEqual(self.finish(proc), (0, "Exited without selection\n"))

        # The next opening has neither.
        picker = self.picker_with_rows(["one", "two"])
        self.assertEqual(self.search_row(self.sway.screenshot(), PANEL_Y), plain)
        self.sway.key("Escape")
        self.finish(picker)

    def test_quit_ends_the_instance_and_a_waiting_picker_loses_it(self):
        self.add_app("Alpha Editor", "alpha")
        self.start_daemon("--daemon")
        self.run_client()
        self.wait_open()
        self.sway.type_text("alpha")
        self.sway.key("Return")
        cache = os.path.join(self.data_home, "tessaly", "desktop.cache")
        wait_until(lambda: os.path.exists(cache), what="the usage cache")
        picker = self.picker_with_rows(["a", "b"])
        res = self.sway.run([BIN, "--quit"], env=self.env(), stdin=subprocess.DEVNULL, capture_output=True)
        self.assertEqual((res.returncode, res.stdout), (0, b""))
        self.assertEqual(self.finish(picker), (1, "[ERR] Lost connection to the running instance\n"))
        self.assertEqual(self.daemon.wait(timeout=10 * TIMEOUT_SCALE), 0)
        self.assertEqual(glob.glob(os.path.join(self.sway.runtime_dir, ".tessaly-*.sock")), [])
        with open(cache) as f:
            self.assertEqual(f.read().splitlines(), ["Alpha Editor"])
        res = self.sway.run([BIN, "--quit"], env=self.env(), stdin=subprocess.DEVNULL, capture_output=True)
        self.assertEqual((res.returncode, res.stdout), (1, b"[ERR] No instance is running on this display\n"))

    def test_cold_picker_prints_the_pick_exits_and_leaves_an_instance(self):
        self.desktop_pixel()
        # Piped like a script's $(...): communicate() returns only when nobody else holds the
        # pipe, so an instance that inherited it would make this time out.
        picker = self.sway.spawn([BIN, "-o", "a,b"], env=self.env(), stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.wait_open()
        self.sway.type_text("b")
        self.sway.key("Return")
        code, out = self.finish(picker)
        self.assertEqual((code, out), (0, "b\n"))
        self.assertEqual(len(self.instance_pids()), 1)
        # The next picker finds it running.
        picker = self.dmenu(["x"])
        self.wait_open()
        self.sway.key("Escape")
        self.assertEqual(self.finish(picker), (0, "Exited without selection\n"))

    def test_two_simultaneous_cold_pickers_end_up_on_one_instance(self):
        self.desktop_pixel()
        pickers = [self.sway.spawn([BIN, "-o", opts], env=self.env(), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT) for opts in ("a1,a2", "b1,b2")]
        # The list that arrived second replaced the first: its picker's wait is over.
        first_done = wait_until(lambda: next((p for p in pickers if p.poll() is not None), None),
                                what="the replaced picker")
        self.assertEqual(self.finish(first_done), (0, "Exited without selection\n"))
        other = pickers[1] if first_done is pickers[0] else pickers[0]
        self.wait_rows()
        self.sway.key("Return")
        code, out = self.finish(other)
        self.assertEqual(code, 0)
        self.assertEqual(out, ("b1\n" if other is pickers[1] else "a1\n"))
        self.assertEqual(len(self.instance_pids()), 1)

    # Enter typed together with the text, before its results can have arrived, must run the
    # first entry of the new list, not the row selected in the old one.
    def test_enter_before_results_arrive_runs_the_first_new_result(self):
        self.start_daemon("--daemon")
        filler = [f"filler{i:06d}" for i in range(100000)]  # slows every query down
        picker = self.picker_with_rows(["one", "two", "three"] + filler)
        self.sway.key("Down")  # "two" is selected in the old list
        self.sway.run(["wtype", "thr", "-k", "Return"], check=True)
        code, out = self.finish(picker)
        self.assertEqual((code, out), (0, "three\n"))

    def test_click_on_a_row_picks_it(self):
        pointer = self.virtual_pointer()
        self.start_daemon("--daemon")
        picker = self.picker_with_rows(["apple", "banana", "cherry"])
        pointer.move(*row_centre(2))  # hovering does not pick
        pointer.click(*row_centre(1))
        code, out = self.finish(picker)
        self.assertEqual((code, out), (0, "banana\n"))

    def test_wheel_scrolls_the_list_and_a_click_picks_what_is_under_the_pointer(self):
        pointer = self.virtual_pointer()
        self.start_daemon("--daemon")
        options = [f"opt{i:02d}" for i in range(40)]
        picker = self.picker_with_rows(options)
        top = self.pixel(*row_centre(0))
        pointer.scroll(*row_centre(3), 5)
        # The highlighted first row scrolls out of the top row's place.
        wait_until(lambda: self.pixel(*row_centre(0)) != top, what="the list to scroll")
        pointer.click(*row_centre(0))
        code, out = self.finish(picker)
        self.assertEqual(code, 0)
        self.assertIn(out.strip(), options[1:])


class LauncherTest(TessalyCase):
    def test_application_launches_and_its_use_is_counted(self):
        # It starts in the home folder and prints where the daemon's standard error went before
        # the daemon silenced it, not into the daemon's log.
        self.add_app("Alpha Editor", "alpha", f"pwd > '{self.markers}/alpha-cwd'\necho app-out\necho app-err >&2\n")
        self.add_app("Beta Browser", "beta")
        stderr_path = os.path.join(self.tmp, "daemon.err")
        self.start_daemon("--daemon", stderr_path=stderr_path)
        self.run_client()
        self.wait_open()
        self.sway.type_text("alpha")
        self.sway.key("Return")
        wait_until(lambda: os.path.exists(self.marker("alpha")), what="the launched application")
        self.wait_closed()
        self.assertFalse(os.path.exists(self.marker("beta")))
        cache = os.path.join(self.data_home, "tessaly", "desktop.cache")
        wait_until(lambda: os.path.exists(cache), what="the usage cache")
        with open(cache) as f:
            self.assertEqual(f.read().splitlines(), ["Alpha Editor"])
        wait_until(lambda: os.path.exists(self.marker("alpha-cwd")), what="the application's folder")
        with open(self.marker("alpha-cwd")) as f:
            self.assertEqual(f.read(), self.home + "\n")
        wait_until(lambda: "app-err" in open(stderr_path).read(), what="the application's output")
        with open(stderr_path) as f:
            self.assertEqual(f.read(), "app-out\napp-err\n")
        self.assertNotIn("app-", self.read_log())

    def test_desktop_file_added_while_running_is_found(self):
        self.add_app("Alpha Editor", "alpha")
        self.start_daemon("--daemon")
        self.add_app("Delta Notes", "delta")

        # The rescan follows the watch event; retry the search until it sees the new file.
        deadline = time.monotonic() + 10 * TIMEOUT_SCALE
        while not os.path.exists(self.marker("delta")):
            self.assertLess(time.monotonic(), deadline, "the added application was never found:\n" + self.read_log())
            self.run_client()
            self.wait_open()
            self.sway.type_text("delta")
            self.sway.key("Return")
            try:
                wait_until(lambda: os.path.exists(self.marker("delta")), timeout=1.0, what="the launch")
            except HarnessError:
                self.sway.key("Escape")
                self.wait_closed()
        self.assertFalse(os.path.exists(self.marker("alpha")))

    def test_calculation_is_copied(self):
        self.start_daemon("--daemon")
        self.run_client()
        self.wait_open()
        self.sway.type_text("=2+2")
        self.sway.key("Return")
        self.wait_closed()

        def pasted():
            res = self.sway.run(["wl-paste", "-n"], capture_output=True, timeout=5)
            return res.returncode == 0 and res.stdout.decode() == "4"
        wait_until(pasted, what="4 on the clipboard")

    def test_unicode_character_is_copied(self):
        copied = self.fake_wl_copy()
        self.start_daemon("--daemon")
        self.run_client()
        self.wait_open()
        self.sway.type_text(".greek small letter lamda")
        self.sway.key("Return")
        wait_until(lambda: os.path.exists(copied), what="the copy")
        with open(copied, encoding="utf-8") as f:
            self.assertEqual(f.read(), "\u03bb")

    def test_losing_the_compositor_removes_the_socket(self):
        self.start_daemon("--daemon")
        self.run_client()
        self.wait_open()  # the daemon is connected and in its loop
        self.sway._end(self.sway.sway)  # the compositor alone; the daemon is left to notice
        self.daemon.wait(timeout=10)
        self.assertEqual(glob.glob(os.path.join(self.sway.runtime_dir, ".tessaly-*.sock")), [])

    def test_configuration_folder_created_after_start_is_picked_up(self):
        copied = self.fake_wl_copy()
        self.start_daemon("--daemon")
        folder = os.path.join(self.config_home, "tessaly")
        self.assertFalse(os.path.exists(folder))
        os.mkdir(folder)
        with open(os.path.join(folder, "tessaly.conf"), "w") as f:
            f.write("finders:unicode_prefix = ;\n")
        # Each try opens, types with the new prefix and closes again, until the reload is seen.
        deadline = time.monotonic() + 10 * TIMEOUT_SCALE
        while not os.path.exists(copied):
            self.assertLess(time.monotonic(), deadline, "the new prefix was never used:\n" + self.read_log())
            self.run_client()
            self.wait_open()
            self.sway.type_text(";greek small letter lamda")
            self.sway.key("Return")
            try:
                wait_until(lambda: os.path.exists(copied), timeout=1.0, what="the copy")
            except HarnessError:
                self.sway.key("Escape")
                self.wait_closed()
        with open(copied, encoding="utf-8") as f:
            self.assertEqual(f.read(), "\u03bb")

    def test_theme_edited_while_running_applies_at_the_next_opening(self):
        self.start_daemon("--daemon")
        conf = os.path.join(self._dir("config/tessaly"), "tessaly.conf")
        centre = (WIDTH // 2, HEIGHT // 2)
        outside = (PANEL_X + 20, HEIGHT // 2)  # in today's panel, outside the narrower one below

        def write(text):
            with open(conf + ".tmp", "w") as f:
                f.write(text)
            os.rename(conf + ".tmp", conf)

        def reopen_until(predicate, what):
            # The reload follows the save on the daemon's loop: open and close until it shows.
            deadline = time.monotonic() + 10 * TIMEOUT_SCALE
            while True:
                self.run_client()
                self.wait_open()
                time.sleep(0.2)
                if predicate():
                    return
                self.assertLess(time.monotonic(), deadline,
                                f"{what} never showed (centre {self.pixel(*centre)}):\n" + self.read_log())
                self.sway.key("Escape")
                self.wait_closed()

        self.run_client()
        self.wait_open()
        self.assertNotEqual(self.pixel(*outside), self.desktop_pixel())
        default_background = self.pixel(*centre)

        write("ui {\n  background = 00C000\n  window_size = 300 200\n}\n")
        # The open panel keeps its look until it closes.
        time.sleep(0.5)
        self.assertEqual(self.pixel(*centre), default_background)
        self.sway.key("Escape")
        self.wait_closed()
        reopen_until(lambda: self.pixel(*centre)[:3] == (0, 192, 0), "the new background")
        self.assertEqual(self.pixel(*outside), self.desktop_pixel(), "the panel is 300 wide now")
        self.sway.key("Escape")
        self.wait_closed()

        # A wrong colour: one ERR line with its line; the background stays, the size line applies.
        write("ui:window_size = 400 260\nui:background = green\n")
        wait_until(lambda: "ui:background" in self.read_log(), what="the error line")
        errors = [l for l in self.read_log().splitlines() if l.startswith("[ERR]")]
        self.assertEqual(len(errors), 1, errors)
        self.assertIn("line 2", errors[0])
        reopen_until(lambda: self.pixel(*outside) != self.desktop_pixel(), "the size of 400")
        self.assertEqual(self.pixel(*centre)[:3], (0, 192, 0))

    def test_toggle_opens_and_closes(self):
        self.start_daemon("--daemon")
        self.assertFalse(self.panel_shown())
        self.run_client("--toggle")
        self.wait_open()
        self.run_client("--toggle")
        self.wait_closed()
        self.run_client("-t")
        self.wait_open()


class OddWindowSizeTest(TessalyCase):
    # Far beyond what a buffer or the layer-shell size field can carry: the panel cannot be
    # drawn, but the daemon keeps its connection and goes on answering.
    config = "ui:window_size = 2147483647 100000\n"

    def test_huge_window_size_keeps_the_daemon_running(self):
        self.start_daemon()
        for _ in range(3):
            self.run_client("--toggle")
        self.run_client("--toggle")
        self.assertIsNone(self.daemon.poll(), self.read_log())
        self.assertNotIn("lost the Wayland connection", self.read_log())


class RecommendedSettingsTest(TessalyCase):
    # The README's recommended reading of desktop files, in the file before the instance starts.
    config = "general:hide_unmatched = 1\nfinders:desktop_entry_rules = freedesktop\n"

    def test_rules_in_the_file_at_start_apply_to_the_first_listing(self):
        self.add_app("Alpha Editor", "alpha")
        with open(os.path.join(self.apps, "gone.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Alpha Gone\nHidden=true\nExec=/bin/true\n")
        self.start_daemon("--daemon")
        self.run_client()
        self.wait_open()
        self.sway.type_text("alpha")
        self.wait_rows()
        self.assertTrue(self.row_has_ink(0))
        self.assertFalse(self.row_has_ink(1), "an entry with Hidden=true is listed")


class StartupFailureTest(unittest.TestCase):
    """Starts with a display nobody serves, in a private runtime folder."""

    def setUp(self):
        tmp = tempfile.mkdtemp(prefix="tessaly-e2e-")
        self.addCleanup(shutil.rmtree, tmp, True)
        self.runtime = os.path.join(tmp, "runtime")
        os.mkdir(self.runtime, 0o700)
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY="wayland-tessaly-none", HOME=tmp,
                        XDG_CONFIG_HOME=tmp, XDG_DATA_HOME=tmp, XDG_DATA_DIRS=tmp)

    def test_no_compositor_exits_1_and_leaves_no_socket(self):
        res = subprocess.run([BIN], env=self.env, stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        self.assertEqual(res.returncode, 1, res.stdout)
        self.assertIn(b"[ERR]", res.stdout)
        self.assertEqual(res.stderr, b"")
        self.assertEqual(glob.glob(os.path.join(self.runtime, ".tessaly-*.sock")), [])

    def test_cold_picker_without_compositor_prints_why_and_leaves_nothing(self):
        res = subprocess.run([BIN, "-m"], env=self.env, input=b"a\nb\n", capture_output=True, timeout=30)
        self.assertEqual(res.returncode, 1, res.stdout)
        self.assertRegex(res.stdout.decode(), r"^(\[ERR\] [^\n]*\n)+$")
        self.assertEqual(res.stderr, b"")
        self.assertEqual(glob.glob(os.path.join(self.runtime, ".tessaly-*.sock")), [])
        self.assertEqual(processes_of(self.runtime), [])


if __name__ == "__main__":
    unittest.main()
