"""Runs the real vex executable on fixture games under a virtual X server.

A fixture game is a directory that holds data/wrap.lua (and optionally quarn/, data/reporter
...). Each run copies it into a fresh temporary game directory with the font beside it, starts
build/vex there, in an environment of its own (hermetic_env), and collects its log (standard
error), exit code and files.
"""
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.environ.get("VEX_SOURCE_DIR", os.path.abspath(os.path.join(HERE, "..", "..")))
VEX = os.environ.get("VEX_BINARY", os.path.join(SOURCE_DIR, "build", "vex"))
FONT = os.path.join(SOURCE_DIR, "data", "Sansation_Regular.ttf")
FIXTURES = os.path.join(HERE, "fixtures")


def launch_xvfb(width=1280, height=1024, command=lambda argv: argv, timeout=30):
    """Starts a virtual X server on a display it picks itself; returns (process, display) once
    it takes connections. The server writes the display number to a pipe when it is ready, and
    closes the pipe unwritten if it cannot start. command() may wrap the server's command line
    (to run it elsewhere) as long as the pipe reaches it."""
    read_end, write_end = os.pipe()
    try:
        proc = subprocess.Popen(
            # -noreset: by default the server resets when its last client leaves, and a host that
            # connects during that reset (the next run on the same server) loses its window.
            command(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (width, height),
                     "-nolisten", "tcp", "-noreset", "+extension", "GLX"]),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(write_end,))
        os.close(write_end)
        write_end = None
        number = b""
        deadline = time.monotonic() + timeout
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([read_end], [], [], left)[0]:
                break
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
    finally:
        os.close(read_end)
        if write_end is not None:
            os.close(write_end)
    if not number.strip().isdigit():
        if proc.poll() is None:
            proc.kill()
        proc.wait()
        raise RuntimeError("could not start Xvfb")
    return proc, ":" + number.strip().decode()


# Keys the tests type that the server's keyboard map lacks. xdotool would map each for its press
# and put the map back at once, and a host slow to read the press (the sanitized build) then
# reads it with the old map: nothing. Bound to spare key codes for good, they are always there.
TYPED_KEYSYMS = ("eacute", "ssharp", "udiaeresis", "Multi_key")


def bind_typed_keysyms(display):
    """Adds TYPED_KEYSYMS to key codes that carry nothing in the current keyboard map (call it
    again after a layout change). Does nothing where xkbcomp is missing."""
    if shutil.which("xkbcomp") is None:
        return
    env = dict(os.environ, DISPLAY=display)
    keymap = subprocess.run(["xkbcomp", "-xkb", display, "-"], env=env, capture_output=True, text=True,
                            check=True).stdout
    symbols_at = keymap.index("xkb_symbols")
    end = keymap.index("\n};", symbols_at)
    used = set(re.findall(r"^\s*key\s+(<[^>]+>)", keymap[symbols_at:end], re.M))
    known = set(re.findall(r"^\s*(<[^>]+>)\s*=\s*\d+;", keymap[:symbols_at], re.M))
    have = set(re.findall(r"\b(\w+)\b", keymap[symbols_at:end]))
    spare = sorted(known - used, key=lambda name: (len(name), name), reverse=True)
    lines = ["    key %s { [ %s ] };" % (spare.pop(0), keysym) for keysym in TYPED_KEYSYMS if keysym not in have]
    if not lines:
        return
    keymap = keymap[:end] + "\n" + "\n".join(lines) + keymap[end:]
    subprocess.run(["xkbcomp", "-w", "0", "-", display], input=keymap, env=env, capture_output=True, text=True,
                   check=True)


class Xvfb:
    """A private virtual X server for the lifetime of a test class."""

    def __init__(self, width=1280, height=1024):
        self.proc, self.display = launch_xvfb(width, height)
        bind_typed_keysyms(self.display)

    def stop(self):
        if self.proc:
            self.proc.terminate()
            self.proc.wait()
            self.proc = None


def wait_until(condition, timeout=20, what="the condition", alive=None, detail=lambda: "", every=0.05):
    """Checks a condition that nothing announces (pixels, the cursor, windows, files) until it
    gives a true value, and returns that value. Fails when the timeout (on the monotonic clock)
    passes, or at once when alive() says the thing that should bring the condition about has
    ended; detail() adds what the failure message should show (a log). Looks come every
    `every` seconds: each may start a program (xwd, xdotool) that takes a share of the CPU the
    host under test needs."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if alive is not None and not alive():
            value = condition()  # a last look at what it left behind
            if value:
                return value
            raise AssertionError("ended before %s held%s" % (what, detail()))
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for %s%s" % (what, detail()))
        time.sleep(every)


# Fixture games that draw: orthographic drawing in window pixels on a cleared black window
# (setup_2d), and place(frame, x, y) for text frames.
DRAW_2D = r'''
W, H = GetScreenX(), GetScreenY()
function setup_2d()
  gl.ClearColor(0, 0, 0, 1)
  gl.Clear("COLOR_BUFFER_BIT")
  gl.MatrixMode("PROJECTION")
  gl.LoadIdentity()
  gl.Ortho(0, W, H, 0, -1, 1)
  gl.MatrixMode("MODELVIEW")
  gl.LoadIdentity()
end
function place(f, x, y) f:SetPosition(x, y, 0, 0, W - 1, H - 1) end
'''


def make_game(fixture=None, files=None):
    """Creates a game directory from a fixture name and/or a {relative path: text} dict."""
    game = tempfile.mkdtemp(prefix="vexgame")
    if fixture:
        src = os.path.join(FIXTURES, fixture)
        shutil.copytree(src, game, dirs_exist_ok=True)
    for rel, text in (files or {}).items():
        path = os.path.join(game, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        mode = "wb" if isinstance(text, bytes) else "w"
        with open(path, mode) as f:
            f.write(text)
        if rel.endswith("reporter"):
            os.chmod(path, 0o755)
    os.makedirs(os.path.join(game, "data"), exist_ok=True)
    font = os.path.join(game, "data", "Sansation_Regular.ttf")
    if not os.path.exists(font):
        shutil.copy(FONT, font)
    return game


class VexTestCase(unittest.TestCase):
    """A private virtual X server for the test class; game directories go after each test."""

    @classmethod
    def setUpClass(cls):
        cls.x = Xvfb()

    @classmethod
    def tearDownClass(cls):
        cls.x.stop()

    def make_game(self, fixture=None, files=None):
        game = make_game(fixture, files)
        self.addCleanup(shutil.rmtree, game, True)
        return game


def private_dir(parent, name):
    """A fresh directory only this user can enter, as a runtime directory must be."""
    path = os.path.join(parent, name)
    os.makedirs(path, exist_ok=True)
    os.chmod(path, 0o700)
    return path


def hermetic_env(game):
    """The environment of one host run: the caller's, minus everything that would tie the run to
    this machine or user. Temporary files, the runtime directory (where the sound client libraries
    put their sockets and cookies) and the home directory are fresh directories inside the game
    directory; the locale is fixed; sound goes to OpenAL Soft's silent device unless a test picks
    another; the session bus is one that does not exist, so nothing is started or reached; no input
    method server is named, so typed text is composed by the X library itself."""
    e = {k: v for k, v in os.environ.items()
         if not k.startswith(("LC_", "XDG_", "ALSOFT_", "PULSE_", "DBUS_", "SDL_", "LIBGL_", "MESA_"))
         and k not in ("LANG", "LANGUAGE", "HOME", "TMPDIR", "DISPLAY", "WAYLAND_DISPLAY", "AUDIODEV")}
    home = private_dir(game, "home")
    e.update({
        "TMPDIR": private_dir(game, "tmp"),
        "XDG_RUNTIME_DIR": private_dir(game, "run"),
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "LANG": "C.UTF-8",
        "LC_ALL": "C.UTF-8",
        "ALSOFT_DRIVERS": "null",
        "ALSOFT_CONF": os.devnull,
        "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(game, "run", "no-bus"),
        "XMODIFIERS": "@im=none",
    })
    return e


class VexProcess:
    """One running host. The log is read continuously so tests can wait for lines."""

    def __init__(self, game, display, args=(), env=None, program=None):
        self.game = game
        e = hermetic_env(game)
        e["DISPLAY"] = display
        e.update(env or {})
        self.env = e
        self.tmpdir = e["TMPDIR"]
        self.display = display
        self.proc = subprocess.Popen([program or VEX] + list(args), cwd=game, env=e, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
        self._lines = []
        self._lock = threading.Condition()
        self._out = []
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        self._out_reader = threading.Thread(target=lambda: self._out.append(self.proc.stdout.read()),
                                            daemon=True)
        self._out_reader.start()

    def _read(self):
        for raw in self.proc.stderr:
            with self._lock:
                self._lines.append(raw.decode("utf-8", "replace"))
                self._lock.notify_all()
        with self._lock:
            self._lines.append(None)
            self._lock.notify_all()

    @property
    def log(self):
        with self._lock:
            return "".join(l for l in self._lines if l is not None)

    def wait_for(self, pattern, timeout=20):
        """Waits until a log line matches; returns the match or raises with the log so far."""
        return self.wait_count(pattern, 1, timeout)

    def wait_count(self, pattern, n, timeout=20):
        """Waits until the log holds n matches of the pattern, each found within a line (^ and $
        are its ends); returns the n-th or raises with the log so far."""
        rx = re.compile(pattern, re.M)
        found = []
        seen = 0

        def nth():
            nonlocal seen
            while seen < len(self._lines) and self._lines[seen] is not None:
                found.extend(rx.finditer(self._lines[seen]))
                seen += 1
            return found[n - 1] if len(found) >= n else None
        return self.wait_log(nth, timeout, "%r" % pattern if n == 1 else "%r %d times" % (pattern, n))

    def wait_text(self, text, start=0, timeout=20):
        """Waits until the text appears in the log at or after offset start."""
        return self.wait_log(lambda: self.log.find(text, start) >= 0, timeout, repr(text))

    def wait_log(self, condition, timeout=20, what="the condition"):
        """Waits until condition() gives a true value and returns it. The condition (which reads
        the log) is looked at again each time a line arrives; the wait fails when the timeout (on the
        monotonic clock) passes, or at once when the host has ended without it."""
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                ended = self._lines and self._lines[-1] is None
                value = condition()
                if value:
                    return value
                if ended:
                    raise AssertionError("vex ended before %s appeared; log:\n%s" % (what, self.log))
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError("timed out waiting for %s; log:\n%s" % (what, self.log))
                self._lock.wait(left)

    def wait_until(self, condition, timeout=20, what="the condition", every=0.05):
        """Waits for a condition outside the log (on the X server: pixels, the cursor), failing
        at once if the host ends first."""
        return wait_until(condition, timeout, what, alive=lambda: self.proc.poll() is None,
                          detail=lambda: "; log:\n" + self.log[-4000:], every=every)

    def wait(self, timeout=30):
        try:
            rc = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise AssertionError("vex did not end within %ss; log:\n%s" % (timeout, self.log))
        self._reader.join(5)
        self._out_reader.join(5)
        self.proc.stdout.close()
        self.proc.stderr.close()
        return rc

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.wait()

    def xdotool(self, *args):
        """Runs xdotool on the host's X server (keys go to the window in focus)."""
        subprocess.run(["xdotool"] + list(args), env=self.env, check=True)

    def request_quit(self):
        """Fixture games that poll for a file named "quit" end themselves when it appears."""
        open(os.path.join(self.game, "quit"), "w").close()

    def window_id(self, timeout=30):
        def found():
            r = subprocess.run(["xdotool", "search", "--pid", str(self.proc.pid)], env=self.env,
                               capture_output=True, text=True)
            ids = r.stdout.split()
            return ids[-1] if ids else None
        try:
            return self.wait_until(found, timeout, "its window", every=0.1)
        except AssertionError as e:
            if self.proc.poll() is not None:
                raise AssertionError("vex ended (%s) before its window was found; log:\n%s"
                                     % (self.proc.returncode, self.log[-4000:])) from e
            raise AssertionError("no window found for vex; log:\n" + self.log[-4000:]) from e

    def close_window(self):
        """Asks the window to close as a window manager would (WM_DELETE_WINDOW)."""
        send_delete_window(self.display, int(self.window_id()))

    def still_screenshot(self, timeout=20):
        """The window's pixels once two pictures in a row, each put into the window after the
        call began, are the same: whatever the last frames changed is on the screen and nothing
        is moving. Counting frames rather than comparing two quick looks matters when a frame
        takes longer than two screenshots (a loaded or sanitized build)."""
        with FrameWatch(self.display, int(self.window_id())) as frames:
            # Two new pictures: the first may have been drawn before the call.
            frames.wait(2, timeout)
            last = [self.screenshot()]

            def still():
                frames.wait(1, timeout)
                shot = self.screenshot()
                same = shot.same_pixels(last[0])
                last[0] = shot
                return shot if same else None
            return self.wait_until(still, timeout, "a still picture")

    def screenshot(self):
        """The window's pixels as an XImage (read from the X server)."""
        data = subprocess.run(["xwd", "-silent", "-id", self.window_id()], env=self.env,
                              capture_output=True, check=True).stdout
        return XImage(data)


class FrameWatch:
    """Counts the pictures put into a window, from the X server's damage reports (a swap of the
    host's GL window is one), so a test can wait for a frame drawn after something happened."""

    def __init__(self, display, window):
        import ctypes
        import ctypes.util
        self._c = ctypes
        x11 = self._x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        xd = self._xd = ctypes.CDLL(ctypes.util.find_library("Xdamage") or "libXdamage.so.1")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        for name in ("XFlush", "XPending", "XConnectionNumber", "XCloseDisplay"):
            getattr(x11, name).argtypes = [ctypes.c_void_p]
        x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        xd.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                             ctypes.POINTER(ctypes.c_int)]
        xd.XDamageCreate.restype = ctypes.c_ulong
        xd.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
        xd.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
        xd.XDamageDestroy.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self._dpy = x11.XOpenDisplay(display.encode())
        if not self._dpy:
            raise RuntimeError("cannot open display " + display)
        event_base, error_base = ctypes.c_int(), ctypes.c_int()
        if not xd.XDamageQueryExtension(self._dpy, ctypes.byref(event_base), ctypes.byref(error_base)):
            x11.XCloseDisplay(self._dpy)
            raise RuntimeError("the X server has no DAMAGE extension")
        self._notify = event_base.value  # XDamageNotify is the extension's first event
        self._damage = xd.XDamageCreate(self._dpy, window, 3)  # XDamageReportNonEmpty
        x11.XFlush(self._dpy)
        self._event = (ctypes.c_long * 32)()

    def wait(self, count, timeout=20):
        """Returns once `count` more pictures have reached the window (pictures that come
        between two looks count as one, so this is at least `count`)."""
        seen = 0
        deadline = time.monotonic() + timeout
        fd = self._x11.XConnectionNumber(self._dpy)
        while seen < count:
            while self._x11.XPending(self._dpy):
                self._x11.XNextEvent(self._dpy, self._event)
                if self._c.cast(self._event, self._c.POINTER(self._c.c_int))[0] == self._notify:
                    seen += 1
                    # Report the next damage too: NonEmpty reports once until it is cleared.
                    self._xd.XDamageSubtract(self._dpy, self._damage, 0, 0)
                    self._x11.XFlush(self._dpy)
            if seen >= count:
                break
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("timed out waiting for %d new frame(s) in the window" % count)
            select.select([fd], [], [], min(left, 0.5))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self._xd.XDamageDestroy(self._dpy, self._damage)
        self._x11.XCloseDisplay(self._dpy)


def send_delete_window(display, window):
    import ctypes
    import ctypes.util
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_char * 96)]

    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise RuntimeError("cannot open display " + display)
    ev = ClientMessage()
    ev.type = 33  # ClientMessage
    ev.window = window
    ev.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    ev.format = 32
    ev.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent(dpy, window, 0, 0, ctypes.byref(ev))
    x11.XFlush(dpy)
    x11.XCloseDisplay(dpy)


class XImage:
    """Minimal reader of the X window dump format (TrueColor, 24 or 32 bits per pixel)."""

    def __init__(self, data):
        fields = struct.unpack(">25I", data[:100])
        header_size, _version, _fmt, _depth, width, height, _xoff, byte_order, _unit, _bit_order, _pad, \
            bpp, bytes_per_line, _vclass, red_mask, green_mask, blue_mask, _bits_rgb, _cmap_entries, \
            ncolors = fields[:20]
        self.width, self.height = width, height
        self._bpp = bpp
        self._bpl = bytes_per_line
        self._little = byte_order == 0
        self._masks = (red_mask, green_mask, blue_mask)
        offset = header_size + ncolors * 12
        self._pixels = data[offset:offset + bytes_per_line * height]

    def same_pixels(self, other):
        return (self.width, self.height, self._pixels) == (other.width, other.height, other._pixels)

    @staticmethod
    def _shift(mask):
        s = 0
        while mask and not (mask >> s) & 1:
            s += 1
        return s

    def pixel(self, x, y):
        """(red, green, blue) at window pixel (x, y), origin top-left."""
        n = self._bpp // 8
        start = y * self._bpl + x * n
        raw = int.from_bytes(self._pixels[start:start + n], "little" if self._little else "big")
        out = []
        for mask in self._masks:
            s = self._shift(mask)
            v = (raw & mask) >> s
            top = mask >> s
            out.append(v * 255 // top if top else 0)
        return tuple(out)

    def save_png(self, path):
        import zlib
        rows = []
        for y in range(self.height):
            row = bytearray(b"\x00")
            for x in range(self.width):
                row.extend(self.pixel(x, y))
            rows.append(bytes(row))
        raw = zlib.compress(b"".join(rows), 6)

        def chunk(kind, body):
            c = struct.pack(">I", len(body)) + kind + body
            return c + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff)

        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
        png += chunk(b"IDAT", raw) + chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(png)


def png_rgba(width, height, pixel):
    """An 8-bit RGBA PNG file of the given size whose pixel(x, y) gives (r, g, b, a)."""
    import zlib
    raw = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


# The usual bootstrap of fixture games: generic_wrap calls straight through, and the game ends
# itself when the test creates the file "quit".
PRELUDE = r'''
function generic_wrap(f, ...)
  local results = {xpcall(f, function(e) return debug.traceback(tostring(e), 2) end, ...)}
  if not results[1] then error(results[2], 0) end
  return unpack(results, 2, table.maxn(results))
end
function de_fuckshit(s) end
function fuckshit() return nil end
function UI_Key(name, char, kind) end
function gcstep() end
function render() return false end
frame_count = 0
function UI_Loop(ms)
  frame_count = frame_count + 1
  local f = io.open("quit", "r")
  if f then f:close() TriggerExit() end
  if game_loop then game_loop(ms) end
end
function wrap_init(...) end
'''
