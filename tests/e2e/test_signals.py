"""SIGTERM and SIGINT end the host as TriggerExit does: the scripts are closed, screenshots asked
for are written, the exit code is 0. A second signal ends scripts that never return. Whichever
way the window closes, what the scripts draw afterwards (in their last fuckshit) does nothing."""
import ctypes.util
import os
import re
import signal
import socket
import struct
import time
import unittest
import zlib

from vexrun import PRELUDE, VexProcess, VexTestCase, png_rgba

SCREENSHOT_THEN_SIGNAL = r'''
local ffi = require("ffi")
ffi.cdef("int kill(int pid, int sig); int getpid(void);")
function game_loop(ms)
  if frame_count == 10 then
    print("screenshot asked", ScreenshotTo("shot.png"))
    -- The signal arrives in the same pass: the frame the screenshot waits for is never drawn.
    ffi.C.kill(ffi.C.getpid(), %d)
  end
end
'''


# The last fuckshit draws in every way scripts can, and asks for a screenshot, after the window
# has closed. Text and a sprite also wait in the drawing layer's batch when the window closes.
DRAW_AFTER_CLOSE = r'''
local ffi = require("ffi")
ffi.cdef("int kill(int pid, int sig); int getpid(void);")
function wrap_init()
  gem = Texture("gem")
  label = TextFrame_Make("label")
  label:UpdateSize(0, 0)
  fancy = FancyTextFrame_Make("fancy \1Cff0000\1red")
  fancy:UpdateSize(200, 100)
end
function game_loop()
  if frame_count == 3 then
    label:Render()
    gem:Draw(10, 10)
    if ROAD == "TriggerExit" then TriggerExit()
    elseif ROAD == "SIGTERM" then ffi.C.kill(ffi.C.getpid(), 15)
    else print("waiting to be closed") end
  end
end
local calls = {
  {"tex:Draw", function() gem:Draw(0, 0) end},
  {"tex:DrawRegion", function() gem:DrawRegion(0, 0, 2, 2, 5, 5, 30, 2) end},
  {"tex:SetTexture", function() gem:SetTexture() end},
  {"SetNoTexture", SetNoTexture},
  {"gluPerspective", function() gluPerspective(60, 1, 1, 10) end},
  {"TextFrame:Render", function() label:Render() end},
  {"FancyTextFrame:Render", function() fancy:Render() end},
  {"a new text frame", function() local t = TextFrame_Make("new") t:SetTextSize(0.07) t:UpdateSize(0, 0) t:Render() end},
  {"Texture(new):Draw", function() Texture("gem2"):Draw(0, 0) end},
  {"gl", function() gl.Color(1, 0, 0, 1) gl.Begin("QUADS") gl.Vertex(0, 0) gl.End() gl.Enable("FOG") end},
  {"ScreenshotTo", function() print("ScreenshotTo gives " .. tostring(ScreenshotTo("late.png"))) end},
}
function fuckshit()
  for _, call in ipairs(calls) do
    call[2]()
    print("after " .. call[1])
  end
  return "state"
end
'''


def check_complete_png(path):
    """(width, height) of a PNG whose every chunk is whole and whose pixels all decompress."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise AssertionError("no PNG signature (%d bytes)" % len(data))
    pos, idat, kinds = 8, b"", []
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        crc, = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if len(body) != length or zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            raise AssertionError("chunk %r cut short or damaged" % kind)
        if kind == b"IHDR":
            width, height, depth, ctype = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        kinds.append(kind)
        pos += 12 + length
    if kinds[-1:] != [b"IEND"]:
        raise AssertionError("no IEND chunk at the end")
    channels = {2: 3, 6: 4}[ctype]
    if len(zlib.decompress(idat)) != height * (1 + width * channels * depth // 8):
        raise AssertionError("the pixel data is incomplete")
    return width, height


class SignalTest(VexTestCase):
    def test_a_signal_in_the_frame_after_a_screenshot_writes_it_and_ends_with_0(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig.name):
                game = self.make_game(files={"data/wrap.lua": PRELUDE + SCREENSHOT_THEN_SIGNAL % sig})
                p = VexProcess(game, self.x.display)
                self.assertEqual(0, p.wait(), p.log)
                self.assertIn("screenshot asked\ttrue", p.log)
                # No frame was drawn in between: the screenshot is written on the way out.
                noted = p.log.find("Signal %d: closing the scripts and the window" % sig)
                self.assertNotEqual(-1, noted, p.log)
                self.assertGreater(p.log.find("screeny 1024x768"), noted, p.log)
                self.assertEqual((1024, 768), check_complete_png(os.path.join(game, "shot.png")))
                for line in ("lua closing", "lua closed", "exiting"):
                    self.assertIn(line, p.log)

    def test_drawing_after_the_window_closed_does_nothing_whichever_way_it_closed(self):
        red = png_rgba(4, 4, lambda x, y: (255, 0, 0, 255))
        for road in ("TriggerExit", "SIGTERM", "closed by the player"):
            with self.subTest(road=road):
                game = self.make_game(files={"data/wrap.lua": PRELUDE + 'ROAD = "%s"\n' % road + DRAW_AFTER_CLOSE,
                                             "data/gem.png": red, "data/gem2.png": red})
                p = VexProcess(game, self.x.display, ["--report=false"])
                self.addCleanup(p.kill)
                if road == "closed by the player":
                    p.wait_for("waiting to be closed")
                    p.close_window()
                self.assertEqual(0, p.wait(), p.log)
                log = p.log
                calls = re.findall(r"\] after (.*)$", log, re.M)
                self.assertEqual(["tex:Draw", "tex:DrawRegion", "tex:SetTexture", "SetNoTexture", "gluPerspective",
                                  "TextFrame:Render", "FancyTextFrame:Render", "a new text frame",
                                  "Texture(new):Draw", "gl", "ScreenshotTo"], calls, log)
                self.assertEqual(1, log.count("Drawing after the window has closed: nothing is drawn"), log)
                self.assertIn("Screenshot late.png not written: the window has closed", log)
                self.assertIn("ScreenshotTo gives false", log)
                self.assertFalse(os.path.exists(os.path.join(game, "late.png")))
                self.assertIn("exiting", log)

    def test_a_signal_from_outside_ends_a_running_game_with_0(self):
        game = self.make_game(files={"data/wrap.lua": PRELUDE + 'function game_loop() print("RUNNING") end\n'})
        p = VexProcess(game, self.x.display)
        p.wait_for("RUNNING")
        p.proc.send_signal(signal.SIGTERM)
        self.assertEqual(0, p.wait(), p.log)
        self.assertIn("exiting", p.log)

    def test_a_signal_while_the_host_starts_up_ends_it_with_0(self):
        # The host starts its sound early in start-up. Sound through a PulseAudio server that is
        # a socket of the test's: the host is known to be starting up while it waits for the
        # server to answer, and the signal comes then. The server never answers (sound is off).
        if not ctypes.util.find_library("pulse"):
            self.skipTest("no PulseAudio client library for the sound to wait in")
        game = self.make_game(files={"data/wrap.lua": PRELUDE + 'function game_loop() print("RUNNING") end\n'})
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(server.close)
        server.bind(os.path.join(game, "pulse-server"))
        server.listen(1)
        server.settimeout(30)
        p = VexProcess(game, self.x.display, env={"ALSOFT_DRIVERS": "pulse",
                                                  "PULSE_SERVER": "unix:" + os.path.join(game, "pulse-server")})
        self.addCleanup(p.kill)
        connection, _ = server.accept()
        p.proc.send_signal(signal.SIGTERM)
        connection.close()
        self.assertEqual(0, p.wait(), p.log)
        self.assertIn("Signal 15: closing the scripts and the window", p.log)
        self.assertIn("exiting", p.log)

    def test_a_second_signal_ends_scripts_stuck_in_a_loop(self):
        game = self.make_game(files={"data/wrap.lua": PRELUDE + 'function game_loop() print("STUCK") while true do end end\n'})
        p = VexProcess(game, self.x.display)
        self.addCleanup(p.kill)
        p.wait_for("STUCK")
        p.proc.send_signal(signal.SIGTERM)
        time.sleep(0.5)  # a span in which a host that ends on one signal would have ended
        self.assertIsNone(p.proc.poll(), "one signal waits for the end of the pass")
        p.proc.send_signal(signal.SIGTERM)
        self.assertEqual(-signal.SIGTERM, p.wait(), p.log)


if __name__ == "__main__":
    unittest.main()
