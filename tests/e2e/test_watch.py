"""Live reload (--watch): saving a game's script restarts the scripts as F12 does, with the state
handed over; a saved script that does not compile leaves the old game running until the next
save; without the option nothing reloads."""
import os
import re
import time
import unittest

from vexrun import VexProcess, VexTestCase

# A game that fills the window with one colour, counts its frames across restarts and says so.
# %(colour)s and %(version)s are filled per version of the file; %(extra)s adds code.
GAME = r'''
function generic_wrap(f, ...)
  local results = {xpcall(f, function(e) return debug.traceback(tostring(e), 2) end, ...)}
  if not results[1] then error(results[2], 0) end
  return unpack(results, 2, table.maxn(results))
end
COLOUR = {%(colour)s}
frames = 0
local clock, ticks = 0, 0
function wrap_init() print("INIT %(version)s") end
function fuckshit() return frames end
function de_fuckshit(s) frames = tonumber(s) print("RESTORED " .. s) end
function UI_Key() end
function gcstep() end
function UI_Loop(ms)
  frames = frames + 1
  clock = clock + ms
  if clock >= 100 * ticks then ticks = ticks + 1 print("TICK %(version)s " .. frames) end
  local f = io.open("quit", "r")
  if f then f:close() TriggerExit() end
end
function render()
  gl.ClearColor(COLOUR[1], COLOUR[2], COLOUR[3], 1)
  gl.Clear("COLOR_BUFFER_BIT")
  return false
end
%(extra)s
'''

RED, GREEN, BLUE = (255, 0, 0), (0, 255, 0), (0, 0, 255)


def wait_more(p, pattern, n=1, timeout=20):
    """Waits until n more log lines match than matched when called; returns the newest match."""
    rx = re.compile(pattern)
    base = len(rx.findall(p.log))
    deadline = time.time() + timeout
    while True:
        found = rx.findall(p.log)
        if len(found) >= base + n:
            return found[-1]
        if time.time() > deadline or p.proc.poll() is not None:
            raise AssertionError("no new %r; log:\n%s" % (pattern, p.log))
        time.sleep(0.02)


def game(colour, version, extra=""):
    return GAME % {"colour": ", ".join("%g" % (c / 255.0) for c in colour), "version": version, "extra": extra}


class WatchTest(VexTestCase):
    def start(self, files, args=("--watch",)):
        self.game = self.make_game(files=files)
        p = VexProcess(self.game, self.x.display, ["--report=false"] + list(args))
        self.addCleanup(p.kill)
        p.wait_for(r"TICK v1 \d+")
        return p

    def save(self, rel, text):
        with open(os.path.join(self.game, rel), "w") as f:
            f.write(text)

    def colour(self, p):
        return p.screenshot().pixel(512, 384)

    def wait_colour(self, p, want, within):
        """Reads the window until it shows want; returns the seconds it took."""
        began = time.time()
        while True:
            got = self.colour(p)
            if got == want:
                return time.time() - began
            if time.time() - began > within:
                self.fail("the window shows %r, not %r, %.1f s after the save; log:\n%s" %
                          (got, want, within, p.log))
            time.sleep(0.02)

    def finish(self, p):
        p.request_quit()
        self.assertEqual(0, p.wait(), p.log)
        return p.log

    def test_saving_the_script_changes_what_it_draws_within_a_second_with_the_state_handed_over(self):
        p = self.start({"data/wrap.lua": game(RED, "v1")})
        p.wait_for("Watching the scripts under data/ for changes")
        self.assertEqual(RED, self.colour(p))
        before = int(p.wait_for(r"TICK v1 (\d+)").group(1))
        began = time.time()
        self.save("data/wrap.lua", game(GREEN, "v2"))
        self.wait_colour(p, GREEN, within=1.0 - (time.time() - began))
        restored = int(p.wait_for(r"RESTORED (\d+)").group(1))
        self.assertGreater(restored, before, "the new scripts count on from the old ones' frames")
        p.wait_for(r"TICK v2 \d+")
        log = self.finish(p)
        self.assertIn("Saved data/wrap.lua: restarting the scripts", log)
        self.assertEqual(["INIT v1", "INIT v2"], re.findall(r"INIT v\d", log))
        # One restart: the scripts were closed once for it and once at the end.
        self.assertEqual(2, log.count("lua closing"), log)

    def test_a_script_that_does_not_compile_leaves_the_old_game_running_until_it_is_fixed(self):
        p = self.start({"data/wrap.lua": game(RED, "v1")})
        broken = game(GREEN, "v2").replace("frames = 0", "frames = = 0")
        line = broken.split("\n").index("frames = = 0") + 1
        self.save("data/wrap.lua", broken)
        p.wait_for(r"Not restarting, a saved script does not compile: data/wrap\.lua:%d: .*'='" % line)
        # The old game goes on: it still counts frames and still draws red.
        seen = int(wait_more(p, r"TICK v1 (\d+)"))
        later = int(wait_more(p, r"TICK v1 (\d+)"))
        self.assertGreater(later, seen)
        self.assertEqual(RED, self.colour(p))
        self.assertNotIn("lua closing", p.log)

        # A save of another file compiles the broken one again: still nothing restarts.
        self.save("data/other.lua", "x = 1\n")
        wait_more(p, r"Not restarting, a saved script does not compile: data/wrap\.lua:%d: " % line)
        self.assertNotIn("lua closing", p.log)

        self.save("data/wrap.lua", game(BLUE, "v3"))
        self.wait_colour(p, BLUE, within=5)
        p.wait_for(r"RESTORED \d+")
        log = self.finish(p)
        self.assertEqual(["INIT v1", "INIT v3"], re.findall(r"INIT v\d", log))

    def test_renamed_temporary_files_subdirectories_and_quarn_count(self):
        extra = 'dofile("data/lib/colour.lua")'
        p = self.start({"data/wrap.lua": game(RED, "v1", extra),
                        "data/lib/colour.lua": "COLOUR = {1, 0, 0}\n",
                        "quarn/tools.lua": "x = 1\n"})
        p.wait_for("Watching the scripts under data/ and quarn/ for changes")
        # An editor that writes a temporary file beside the script and renames it over the script.
        temp = os.path.join(self.game, "data", "lib", ".colour.lua.swp")
        with open(temp, "w") as f:
            f.write("COLOUR = {0, 0, 1}\n")
        self.assertEqual(RED, self.colour(p), "a temporary file is no save")
        os.rename(temp, os.path.join(self.game, "data", "lib", "colour.lua"))
        self.wait_colour(p, BLUE, within=5)
        p.wait_for("Saved data/lib/colour.lua: restarting the scripts")
        self.save("quarn/tools.lua", "x = 2\n")
        p.wait_for("Saved quarn/tools.lua: restarting the scripts")
        log = self.finish(p)
        self.assertEqual(3, log.count("INIT v1"), log)

    def test_an_error_once_the_new_scripts_run_waits_on_the_error_screen(self):
        # Under --watch the failure no longer ends the host (test_error_screen.py covers the screen).
        p = self.start({"data/wrap.lua": game(RED, "v1")})
        self.save("data/wrap.lua", game(GREEN, "v2").replace('print("INIT v2")', 'error("no start v2")'))
        p.wait_for("The scripts stopped: the error screen waits for a saved script that compiles")
        log = p.log
        self.assertIn("Saved data/wrap.lua: restarting the scripts", log)
        self.assertIn("no start v2", log)
        self.assertIsNone(p.proc.poll())
        p.close_window()
        self.assertEqual(1, p.wait(), p.log)
        self.assertNotIn("End of stack", p.log)

    def test_without_the_option_nothing_reloads(self):
        p = self.start({"data/wrap.lua": game(RED, "v1")}, args=())
        self.save("data/wrap.lua", game(GREEN, "v2"))
        time.sleep(1.0)
        # The game ran on through the second after the save, and still is the old one.
        wait_more(p, r"TICK v1 (\d+)", n=2)
        self.assertEqual(RED, self.colour(p))
        log = self.finish(p)
        self.assertNotIn("Watching", log)
        self.assertEqual(1, log.count("lua closing"), log)
        self.assertNotIn("INIT v2", log)


if __name__ == "__main__":
    unittest.main()
