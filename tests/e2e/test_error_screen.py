"""The error screen under --watch: a failing script keeps the window, shows the error with its
traceback and waits; a saved fix restarts the scripts with the state handed over; Escape ends the
host with 1. Without --watch failures end the process (test_crash.py, test_host.py)."""
import os
import re
import signal
import subprocess
import time
import unittest

from vexrun import VexProcess, VexTestCase

# A game that fills the window with one colour and counts its frames across restarts.
GAME = r'''
function generic_wrap(f, ...)
  local results = {xpcall(f, function(e) return debug.traceback(tostring(e), 2) end, ...)}
  if not results[1] then error(results[2], 0) end
  return unpack(results, 2, table.maxn(results))
end
COLOUR = {%(colour)s}
frames = 0
function wrap_init() print("INIT %(version)s") %(init)s end
function fuckshit() return frames end
function de_fuckshit(s) frames = tonumber(s) print("RESTORED " .. s) end
function UI_Key() end
function gcstep() end
function UI_Loop(ms)
  frames = frames + 1
  if frames %% 20 == 0 then print("FRAMES %(version)s " .. frames) end
end
local function paint()
  gl.ClearColor(COLOUR[1], COLOUR[2], COLOUR[3], 1)
  gl.Clear("COLOR_BUFFER_BIT")
  %(paint)s
end
function render()
  paint()
  return false
end
'''

RED, GREEN = (255, 0, 0), (0, 255, 0)
CYAN = (0, 255, 255)  # the line that says how much of a long error is left out
BACKGROUND = (31, 5, 5)  # the error screen's dark red
STOPPED = "The scripts stopped: the error screen waits"


def game(colour, version, init="", paint=""):
    return GAME % {"colour": ", ".join("%g" % (c / 255.0) for c in colour), "version": version,
                   "init": init, "paint": paint}


def text_rows(image, colour, x0=0, x1=1024, y0=0, y1=768):
    """Number of separate horizontal bands that hold pixels of exactly this colour."""
    rows, inside = 0, False
    for y in range(y0, y1):
        hit = any(image.pixel(x, y) == colour for x in range(x0, x1, 1))
        if hit and not inside:
            rows += 1
        inside = hit
    return rows


class ErrorScreenTest(VexTestCase):
    def start(self, files, args=("--watch",)):
        self.game = self.make_game(files=files)
        p = VexProcess(self.game, self.x.display, ["--report=false"] + list(args))
        self.addCleanup(p.kill)
        return p

    def save(self, rel, text):
        with open(os.path.join(self.game, rel), "w") as f:
            f.write(text)

    def wait_screen(self, p, count):
        """Waits for the count-th error screen and for it to be drawn; returns the window's image."""
        p.wait_log(lambda: p.log.count(STOPPED) >= count, 20, "error screen number %d" % count)
        # Drawn once the window's far corner shows the screen's background.
        return p.wait_until(lambda: (lambda image: image.pixel(1020, 764) == BACKGROUND and image)(p.screenshot()),
                            20, "the error screen drawn")

    def assert_error_screen(self, image, game_colour, p, rows=3):
        # Nowhere the game's colour: its drawing is gone.
        for y in range(0, 768, 16):
            for x in range(0, 1024, 16):
                self.assertNotEqual(game_colour, image.pixel(x, y), "game pixel at %d,%d; log:\n%s" % (x, y, p.log))
        # The hint in yellow, the error and its traceback in white lines of text.
        self.assertGreaterEqual(text_rows(image, (255, 255, 255)), rows, p.log)
        self.assertEqual(1, text_rows(image, (255, 255, 0), y1=80), p.log)

    def wait_colour(self, p, want, within=10):
        p.wait_until(lambda: p.screenshot().pixel(512, 384) == want, within, "%r on the window" % (want,))

    def test_render_error_shows_the_screen_until_escape_which_ends_with_1(self):
        broken = game(RED, "v1", paint="if frames > 30 then misspelt_name() end")
        p = self.start({"data/wrap.lua": broken})
        image = self.wait_screen(p, 1)
        self.assert_error_screen(image, RED, p)
        # The failure is logged as before, with the script line; the host stays up.
        line = broken.split("\n").index("  if frames > 30 then misspelt_name() end") + 1
        self.assertRegex(p.log, r"data/wrap\.lua:%d: attempt to call global 'misspelt_name'" % line)
        time.sleep(0.5)  # a span in which a host that ends on the error would have ended
        self.assertIsNone(p.proc.poll(), p.log)
        wid = p.window_id()
        subprocess.run(["xdotool", "windowfocus", "--sync", wid], env=p.env, check=True)
        subprocess.run(["xdotool", "key", "Escape"], env=p.env, check=True)
        self.assertEqual(1, p.wait(), p.log)
        self.assertNotIn("End of stack", p.log)
        self.assertNotIn("Wrote debug dump", p.log)
        self.assertIn("exiting", p.log)

    def test_every_entry_point_of_the_frame_takes_the_screen(self):
        # render is covered above; the rest, each failing on its own.
        cases = [("UI_Loop", "function UI_Loop(ms) frames = frames + 1 if frames > 5 then error('loop broke') end end",
                  True),
                 ("gcstep", "function gcstep() if frames > 5 then error('gc broke') end end", True),
                 ("UI_Key", "function UI_Key(name) error('key broke: ' .. name) end", False)]
        for entry, code, crash_line in cases:
            with self.subTest(entry=entry):
                p = self.start({"data/wrap.lua": game(RED, "v1") + code + "\n"})
                if entry == "UI_Key":
                    p.wait_for("FRAMES v1")
                    wid = p.window_id()
                    subprocess.run(["xdotool", "windowfocus", "--sync", wid], env=p.env, check=True)
                    subprocess.run(["xdotool", "key", "a"], env=p.env, check=True)
                self.assert_error_screen(self.wait_screen(p, 1), RED, p)
                self.assertEqual(crash_line, "] Crash\n" in p.log, p.log)
                self.assertIn("broke", p.log)
                p.close_window()
                self.assertEqual(1, p.wait(), p.log)
                self.assertNotIn("End of stack", p.log)

    def test_a_saved_fix_carries_on_with_the_state_and_a_failing_start_shows_the_screen_again(self):
        p = self.start({"data/wrap.lua": game(RED, "v1", paint="if frames > 30 then misspelt_name() end")})
        self.wait_screen(p, 1)
        counted = max(int(n) for n in re.findall(r"FRAMES v1 (\d+)", p.log))
        self.save("data/wrap.lua", game(GREEN, "v2"))
        self.wait_colour(p, GREEN)
        restored = int(p.wait_for(r"RESTORED (\d+)").group(1))
        self.assertGreaterEqual(restored, counted, "the counter carries on from the failed scripts")
        p.wait_for(r"FRAMES v2 %d" % ((restored // 20 + 1) * 20))

        # New scripts that fail in wrap_init: the screen again, and the state stays.
        self.save("data/wrap.lua", game(GREEN, "v3", init='error("no start v3")'))
        self.assert_error_screen(self.wait_screen(p, 2), GREEN, p)
        self.assertIn("no start v3", p.log)
        before = max(int(n) for n in re.findall(r"FRAMES v2 (\d+)", p.log))
        self.save("data/wrap.lua", game(RED, "v4"))
        self.wait_colour(p, RED)
        again = [int(n) for n in re.findall(r"RESTORED (\d+)", p.log)][-1]
        self.assertGreaterEqual(again, before)
        p.close_window()
        self.assertEqual(0, p.wait(), p.log)
        self.assertEqual(["INIT v1", "INIT v2", "INIT v3", "INIT v4"], re.findall(r"INIT v\d", p.log))

    def test_a_syntax_error_at_start_shows_the_screen_instead_of_the_fallback(self):
        p = self.start({"data/wrap.lua": game(RED, "v1").replace("frames = 0", "frames = = 0")})
        image = self.wait_screen(p, 1)
        # "data/wrap.lua failed:" and the compiler's message.
        self.assert_error_screen(image, RED, p, rows=2)
        self.assertNotIn("fallback bootstrap", p.log)
        self.assertRegex(p.log, r"data/wrap\.lua:\d+: .*'='")
        self.save("data/wrap.lua", game(GREEN, "v2"))
        self.wait_colour(p, GREEN)
        p.wait_for("INIT v2")
        self.assertNotIn("RESTORED", p.log)  # there was no state to hand over
        p.close_window()
        self.assertEqual(0, p.wait(), p.log)

    def test_an_error_without_a_traceback_of_its_own_gets_one(self):
        # A bootstrap whose generic_wrap adds nothing, failing in an entry point or at its own top
        # level: the host's own traceback names the lines. Shown: "render failed:" (or
        # "data/wrap.lua failed:"), the error, "stack traceback:" and at least two levels.
        def plain(code):
            return code.replace(
                "local results = {xpcall(f, function(e) return debug.traceback(tostring(e), 2) end, ...)}\n"
                "  if not results[1] then error(results[2], 0) end\n"
                "  return unpack(results, 2, table.maxn(results))", "return f(...)")
        cases = [("render", plain(game(RED, "v1", paint="if frames > 5 then nil_table.x = 1 end"))),
                 ("top level", plain(game(RED, "v1")) + "local function set_up() nil_table.x = 1 end\nset_up()\n")]
        for where, code in cases:
            with self.subTest(where=where):
                p = self.start({"data/wrap.lua": code})
                image = self.wait_screen(p, 1)
                self.assertNotIn("stack traceback", p.log)  # the logged error is as it was
                self.assertGreaterEqual(text_rows(image, (255, 255, 255)), 5, p.log)
                p.close_window()
                self.assertEqual(1, p.wait(), p.log)

    def test_a_huge_error_shows_its_head_and_tail_and_the_host_stays_responsive(self):
        # 10 MB of error text in one word: the screen shows a bounded head and tail of it with
        # the line that counts what is left out, a fix restarts, and a signal ends the host soon.
        huge = game(RED, "v1", paint='if frames > 5 then error(string.rep("x", 10 * 1024 * 1024)) end')
        p = self.start({"data/wrap.lua": huge})
        image = self.wait_screen(p, 1)
        self.assert_error_screen(image, RED, p)
        # Every line starts at the left margin: its first few hundred pixels tell the rows apart.
        self.assertEqual(1, text_rows(image, CYAN, x1=300), p.log)
        marker = next(y for y in range(768) if any(image.pixel(x, y) == CYAN for x in range(300)))
        # The head (which entry point failed, the start of the text) above, the tail (the end of
        # the text and the traceback) below.
        self.assertGreaterEqual(text_rows(image, (255, 255, 255), x1=300, y1=marker), 2, p.log)
        self.assertGreaterEqual(text_rows(image, (255, 255, 255), x1=300, y0=marker + 20), 2, p.log)

        self.save("data/wrap.lua", game(GREEN, "v2"))
        self.wait_colour(p, GREEN)
        p.wait_for("INIT v2")
        self.save("data/wrap.lua", huge.replace("v1", "v3"))
        self.wait_screen(p, 2)
        sent = time.monotonic()
        p.proc.send_signal(signal.SIGTERM)
        self.assertEqual(1, p.wait(), p.log)  # ended from the error screen
        # Within a second on an idle machine; generous for a loaded one.
        self.assertLess(time.monotonic() - sent, 5, p.log[-2000:])
        self.assertIn("Signal %d: closing the scripts" % signal.SIGTERM, p.log)


if __name__ == "__main__":
    unittest.main()
