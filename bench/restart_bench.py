"""Restart latency: the time from an F12 press (through the X server) and from a save of the
game's wrap.lua with --watch, to the first frame drawn by the new scripts.

Usage: python3 bench/restart_bench.py [build dir] [restarts] [game dir]
       (defaults: build, 30, the repository itself: its data/ is the game)

The game's data/ is copied into a scratch game directory, and a few lines appended to the copy of
data/wrap.lua wrap the game's generic_wrap: when the new scripts' first UI_Loop comes after their
first render (so after that frame was drawn and presented), they log the monotonic clock, the same
clock this script reads just before it presses F12 or writes the file. The game is otherwise
unchanged. Runs under its own virtual X server with OpenAL's silent null driver.
"""
import ctypes
import ctypes.util
import os
import queue
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(root, "tests", "e2e"))
import vexrun  # noqa: E402

build = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(root, "build")
RESTARTS = int(sys.argv[2]) if len(sys.argv) > 2 else 30
SOURCE_GAME = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else root
VEX = os.path.join(build, "vex")
TARGET_MS = 100

# Appended to the copy of the game's wrap.lua. CLOCK_MONOTONIC is clock 1 on Linux, the clock
# of Python's time.monotonic.
PROBE = r'''
do
  local ffi = require("ffi")
  ffi.cdef[[
    struct vexbench_timespec { long tv_sec; long tv_nsec; };
    int clock_gettime(int clock, struct vexbench_timespec* t);
  ]]
  local ts = ffi.new("struct vexbench_timespec")
  local game_wrap = generic_wrap
  local drawn, told = false, false
  function generic_wrap(f, ...)
    if f == render then
      drawn = true
    elseif f == UI_Loop and drawn and not told then
      told = true
      ffi.C.clock_gettime(1, ts)
      io.stderr:write(string.format("VEXBENCH FIRST FRAME %.6f\n", tonumber(ts.tv_sec) + tonumber(ts.tv_nsec) * 1e-9))
      io.stderr:flush()
    end
    return game_wrap(f, ...)
  end
end
'''


class Keyboard:
    """F12 presses through XTest on one connection."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.dpy = self.x11.XOpenDisplay(display.encode())
        self.f12 = self.x11.XKeysymToKeycode(self.dpy, 0xFFC9)  # XK_F12

    def press_f12(self):
        self.xtst.XTestFakeKeyEvent(self.dpy, self.f12, 1, 0)
        self.x11.XSync(self.dpy, 0)

    def release_f12(self):
        self.xtst.XTestFakeKeyEvent(self.dpy, self.f12, 0, 0)
        self.x11.XSync(self.dpy, 0)


def make_game():
    game = tempfile.mkdtemp(prefix="vexbench")
    shutil.copytree(os.path.join(SOURCE_GAME, "data"), os.path.join(game, "data"), symlinks=True)
    wrap = os.path.join(game, "data", "wrap.lua")
    with open(wrap) as f:
        text = f.read()
    with open(wrap, "w") as f:
        f.write(text + "\n" + PROBE)
    font = os.path.join(game, "data", "Sansation_Regular.ttf")
    if not os.path.exists(font):
        shutil.copy(vexrun.FONT, font)
    return game, wrap, text + "\n" + PROBE


class Host:
    def __init__(self, game, display, args):
        self.env = vexrun.hermetic_env(game)
        self.env["DISPLAY"] = display
        self.proc = subprocess.Popen([VEX, "--report=false"] + args, cwd=game, env=self.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.frames = queue.Queue()
        self.tail = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        rx = re.compile(r"VEXBENCH FIRST FRAME ([0-9.]+)")
        for raw in self.proc.stderr:
            text = raw.decode("utf-8", "replace")
            self.tail.append(text)
            del self.tail[:-40]
            m = rx.search(text)
            if m:
                self.frames.put(float(m.group(1)))
        self.frames.put(None)

    def next_frame(self, timeout):
        try:
            t = self.frames.get(timeout=timeout)
        except queue.Empty:
            return None
        if t is None:
            raise SystemExit("vex ended early (status %s); its last lines:\n%s" % (self.proc.wait(), "".join(self.tail)))
        return t

    def stop(self, game):
        open(os.path.join(game, "quit"), "w").close()
        if self.proc.poll() is None:
            self.proc.terminate()
        try:
            self.proc.wait(30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def measure(trigger, host, settle):
    """Latencies in ms of RESTARTS restarts set off by trigger (returns the time it fired)."""
    out = []
    while len(out) < RESTARTS:
        time.sleep(settle)  # let the new scripts run a few frames, as a player would
        fired = trigger()
        t = host.next_frame(5)
        if t is None:  # a lost key press: not a figure, try again
            continue
        out.append((t - fired) * 1000)
    return out


def report(label, values):
    values = sorted(values)
    p90 = values[min(len(values) - 1, int(len(values) * 0.9))]
    print("%-24s n=%d  min %6.1f  median %6.1f  mean %6.1f  p90 %6.1f  max %6.1f ms   (median under the %d ms target: %s)" %
          (label, len(values), values[0], statistics.median(values), statistics.mean(values), p90, values[-1],
           TARGET_MS, "yes" if statistics.median(values) < TARGET_MS else "NO"))


def main():
    xvfb = vexrun.Xvfb()
    game, wrap, text = make_game()
    try:
        host = Host(game, xvfb.display, [])
        if host.next_frame(30) is None:
            raise SystemExit("the game did not start")
        wid = subprocess.run(["xdotool", "search", "--sync", "--pid", str(host.proc.pid)], env=host.env,
                             capture_output=True, text=True).stdout.split()[-1]
        subprocess.run(["xdotool", "windowfocus", "--sync", wid], env=host.env, check=True)
        keys = Keyboard(xvfb.display)

        def press():
            fired = time.monotonic()
            keys.press_f12()
            keys.release_f12()
            return fired

        f12 = measure(press, host, 0.3)
        host.stop(game)

        host = Host(game, xvfb.display, ["--watch"])
        if host.next_frame(30) is None:
            raise SystemExit("the game did not start with --watch")

        def save():
            fired = time.monotonic()
            with open(wrap, "w") as f:
                f.write(text)
            return fired

        saves = measure(save, host, 0.3)
        host.stop(game)
    finally:
        xvfb.stop()
        shutil.rmtree(game, True)

    print("Restart latency of %s (the game in %s), first frame drawn by the new scripts:" %
          (os.path.relpath(VEX), os.path.join(SOURCE_GAME, "data")))
    report("F12 press", f12)
    report("save with --watch", saves)


if __name__ == "__main__":
    main()
