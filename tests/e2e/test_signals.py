"""SIGTERM and SIGINT end the host as TriggerExit does: the scripts are closed, screenshots asked
for are written, the exit code is 0. A second signal ends scripts that never return."""
import os
import signal
import struct
import time
import unittest
import zlib

from vexrun import PRELUDE, VexProcess, VexTestCase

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

    def test_a_signal_from_outside_ends_a_running_game_with_0(self):
        game = self.make_game(files={"data/wrap.lua": PRELUDE + 'function game_loop() print("RUNNING") end\n'})
        p = VexProcess(game, self.x.display)
        p.wait_for("RUNNING")
        p.proc.send_signal(signal.SIGTERM)
        self.assertEqual(0, p.wait(), p.log)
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
