"""A minimal Wayland client that moves and clicks a virtual pointer.

Debian has no command-line tool for the virtual pointer protocol, so the end-to-end tests
speak the wire format themselves: bind the seat and the virtual pointer manager, create one
pointer, send absolute motion, buttons and wheel steps, each followed by a frame.
"""
import os
import socket
import struct
import time

BTN_LEFT = 0x110


class _Wire:
    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(5)
        self.sock.connect(path)
        self.next_id = 2
        self.buf = b""

    def new_id(self):
        i = self.next_id
        self.next_id += 1
        return i

    def send(self, obj, opcode, payload=b""):
        size = 8 + len(payload)
        self.sock.sendall(struct.pack("<II", obj, (size << 16) | opcode) + payload)

    def read_event(self):
        while len(self.buf) < 8 or len(self.buf) < (struct.unpack_from("<I", self.buf, 4)[0] >> 16):
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("compositor closed the connection")
            self.buf += chunk
        obj, word = struct.unpack_from("<II", self.buf, 0)
        size = word >> 16
        payload = self.buf[8:size]
        self.buf = self.buf[size:]
        return obj, word & 0xFFFF, payload


def _string(s):
    raw = s.encode() + b"\0"
    return struct.pack("<I", len(raw)) + raw + b"\0" * (-len(raw) % 4)


def _read_string(payload, off):
    n = struct.unpack_from("<I", payload, off)[0]
    s = payload[off + 4:off + 4 + n - 1].decode()
    return s, off + 4 + n + (-n % 4)


def _fixed(v):
    return struct.pack("<i", int(round(v * 256)))


class VirtualPointer:
    """Pointer in layout coordinates of a `width` x `height` desktop."""

    def __init__(self, width, height, display=None):
        display = display or os.environ["WAYLAND_DISPLAY"]
        path = display if display.startswith("/") else os.path.join(os.environ["XDG_RUNTIME_DIR"], display)
        self.w = _Wire(path)
        self.width, self.height = width, height
        registry = self.w.new_id()
        self.w.send(1, 1, struct.pack("<I", registry))  # wl_display.get_registry
        done = self.w.new_id()
        self.w.send(1, 0, struct.pack("<I", done))  # wl_display.sync
        globals_ = {}
        while True:
            obj, op, payload = self.w.read_event()
            if obj == registry and op == 0:
                name = struct.unpack_from("<I", payload, 0)[0]
                iface, off = _read_string(payload, 4)
                version = struct.unpack_from("<I", payload, off)[0]
                globals_[iface] = (name, version)
            elif obj == done and op == 0:
                break
            elif obj == 1 and op == 0:
                raise RuntimeError("wayland protocol error")
        if "zwlr_virtual_pointer_manager_v1" not in globals_:
            raise RuntimeError("compositor offers no virtual pointer manager")
        seat = self._bind(registry, globals_, "wl_seat", 1)
        manager = self._bind(registry, globals_, "zwlr_virtual_pointer_manager_v1", 1)
        self.ptr = self.w.new_id()
        self.w.send(manager, 0, struct.pack("<II", seat, self.ptr))  # create_virtual_pointer
        self.roundtrip()

    def _bind(self, registry, globals_, iface, version):
        name, _ = globals_[iface]
        new = self.w.new_id()
        self.w.send(registry, 0, struct.pack("<I", name) + _string(iface) + struct.pack("<II", version, new))
        return new

    def roundtrip(self):
        cb = self.w.new_id()
        self.w.send(1, 0, struct.pack("<I", cb))
        while True:
            obj, op, _ = self.w.read_event()
            if obj == cb and op == 0:
                return
            if obj == 1 and op == 0:
                raise RuntimeError("wayland protocol error")

    @staticmethod
    def _ms():
        return int(time.monotonic() * 1000) & 0xFFFFFFFF

    def move(self, x, y):
        self.w.send(self.ptr, 1, struct.pack("<IIIII", self._ms(), int(x), int(y), self.width, self.height))
        self.w.send(self.ptr, 4)  # frame
        self.roundtrip()

    def click(self, x, y, button=BTN_LEFT):
        self.move(x, y)
        for state in (1, 0):
            self.w.send(self.ptr, 2, struct.pack("<III", self._ms(), button, state))
            self.w.send(self.ptr, 4)
        self.roundtrip()

    def scroll(self, x, y, steps):
        """Wheel steps down (positive) or up (negative) over (x, y)."""
        self.move(x, y)
        self.w.send(self.ptr, 5, struct.pack("<I", 0))  # axis_source wheel
        self.w.send(self.ptr, 7, struct.pack("<II", self._ms(), 0) + _fixed(15.0 * steps) + struct.pack("<i", steps))
        self.w.send(self.ptr, 4)
        self.roundtrip()

    def close(self):
        self.w.send(self.ptr, 8)  # destroy
        self.roundtrip()
        self.w.sock.close()
