"""Textures across restarts: a game holding a 1024 x 1024 picture restarts 500 times (F12 through
the X server) and the host's memory and its GL textures stay where they were after the first
restart; the same when every restart also finds the picture's file changed, and then each start
sees the new picture."""
import ctypes
import ctypes.util
import os
import struct
import subprocess
import time
import unittest
import zlib

from test_crash import sanitized
from vexrun import VexProcess, VexTestCase

RESTARTS = 500
SLACK_KB = 10 * 1024

GAME = r'''
function generic_wrap(f, ...) return f(...) end
local n = 0
local big
local reported = false
function wrap_init() big = Texture("big") end
-- In the first frame of each start, after de_fuckshit has restored the count.
local function report()
  -- GL textures alive now: every name up to the newest one made.
  local probe = GlTexture()
  local live = 0
  for name = 1, probe:get() + 16 do
    if gl.IsTexture(name) then live = live + 1 end
  end
  local rss = 0
  for line in io.lines("/proc/self/status") do
    local kb = line:match("^VmRSS:%s*(%d+)")
    if kb then rss = tonumber(kb) end
  end
  print(string.format("START %d %d %d %d", n, big:GetPixel(0, 0), live, rss))
end
function fuckshit() return tostring(n) end
function de_fuckshit(s) n = tonumber(s) + 1 end
function UI_Key() end
function gcstep() end
function UI_Loop()
  if not reported then
    reported = true
    report()
  end
  local f = io.open("quit", "r")
  if f then f:close() TriggerExit() end
end
function render()
  big:SetTexture()
  gl.Begin("QUADS")
  gl.TexCoord(0, 0) gl.Vertex(0, 0)
  gl.TexCoord(1, 0) gl.Vertex(64, 0)
  gl.TexCoord(1, 1) gl.Vertex(64, 64)
  gl.TexCoord(0, 1) gl.Vertex(0, 64)
  gl.End()
  SetNoTexture()
  return false
end
'''


def solid_png(size, rgba):
    """A size x size RGBA PNG of one colour (small on disk, size * size * 4 bytes decoded)."""
    row = b"\x00" + bytes(rgba) * size
    raw = zlib.compress(row * size, 9)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", raw) + chunk(b"IEND", b""))


def packed(rgba):
    r, g, b, a = rgba
    return r + g * 256 + b * 65536 + a * 16777216


class Keyboard:
    """F12 through XTest on one connection."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.dpy = self.x11.XOpenDisplay(display.encode())
        self.f12 = self.x11.XKeysymToKeycode(self.dpy, 0xFFC9)  # XK_F12

    def press_f12(self):
        self.xtst.XTestFakeKeyEvent(self.dpy, self.f12, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.dpy, self.f12, 0, 0)
        self.x11.XSync(self.dpy, 0)

    def close(self):
        self.x11.XCloseDisplay(self.dpy)


class TextureReloadTest(VexTestCase):
    def restart_many(self, change_file):
        colours = [(200, 10, 20, 255), (10, 200, 30, 255)]
        pictures = [solid_png(1024, c) for c in colours]
        game = self.make_game(files={"data/wrap.lua": GAME, "data/big.png": pictures[0]})
        p = VexProcess(game, self.x.display, ["--report=false"])
        self.addCleanup(p.kill)
        p.wait_for(r"START 0 ")
        subprocess.run(["xdotool", "windowfocus", "--sync", p.window_id()], env=p.env, check=True)
        keys = Keyboard(self.x.display)
        self.addCleanup(keys.close)
        starts = []
        for i in range(1, RESTARTS + 1):
            want = colours[i % 2] if change_file else colours[0]
            if change_file:
                # A save as editors make it: a new file renamed over the old one.
                new = os.path.join(game, "data", "big.png.new")
                with open(new, "wb") as f:
                    f.write(pictures[i % 2])
                os.replace(new, os.path.join(game, "data", "big.png"))
            deadline = time.monotonic() + 30
            m = None
            while m is None:
                keys.press_f12()
                try:
                    m = p.wait_for(r"START %d (\d+) (\d+) (\d+)" % i, timeout=5)
                except AssertionError:
                    if p.proc.poll() is not None or time.monotonic() > deadline:
                        raise
            self.assertEqual(packed(want), int(m.group(1)), "restart %d drew the wrong picture" % i)
            starts.append((int(m.group(2)), int(m.group(3))))
        p.request_quit()
        self.assertEqual(0, p.wait(), p.log)
        # GL textures: as many after the last restart as after the first (nothing piles up).
        self.assertEqual(starts[0][0], starts[-1][0], "GL textures alive at the first and last restart")
        if sanitized():
            return  # the sanitizer's allocator keeps freed memory in quarantine by design
        first, last = starts[0][1], starts[-1][1]
        print("resident set after restart 1: %d KB, after restart %d: %d KB" % (first, RESTARTS, last))
        self.assertLessEqual(last - first, SLACK_KB, "resident set grew from %d KB to %d KB" % (first, last))

    def test_restarts_holding_a_big_picture_cost_no_memory(self):
        self.restart_many(change_file=False)

    def test_restarts_that_each_change_the_picture_free_the_old_texture(self):
        self.restart_many(change_file=True)


if __name__ == "__main__":
    unittest.main()
