"""Live reload (--watch): saving a game's script restarts the scripts as F12 does, with the state
handed over; a saved script that does not compile leaves the old game running until the next
save; without the option nothing reloads."""
import os
import re
import shutil
import subprocess
import tempfile
import threading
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

RED, GREEN, BLUE, YELLOW = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0)
REFUSED = "Not restarting, a saved script does not compile: "


def wait_more(p, pattern, n=1, timeout=20):
    """Waits until n more log lines match than matched when called; returns the last of them."""
    found = re.findall(pattern, p.log)
    m = p.wait_count(pattern, len(found) + n, timeout)
    return m.group(1) if m.re.groups else m.group(0)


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
        began = time.monotonic()
        p.wait_until(lambda: self.colour(p) == want, within,
                     "%r on the window within %.1f s of the save" % (want, within))
        return time.monotonic() - began

    def finish(self, p):
        p.request_quit()
        self.assertEqual(0, p.wait(), p.log)
        return p.log

    def test_saving_the_script_changes_what_it_draws_within_a_second_with_the_state_handed_over(self):
        p = self.start({"data/wrap.lua": game(RED, "v1")})
        p.wait_for("Watching the scripts under data/ for changes")
        self.assertEqual(RED, self.colour(p))
        before = int(p.wait_for(r"TICK v1 (\d+)").group(1))
        began = time.monotonic()
        self.save("data/wrap.lua", game(GREEN, "v2"))
        self.wait_colour(p, GREEN, within=1.0 - (time.monotonic() - began))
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

    def test_a_refused_save_shows_a_line_over_the_game_until_a_save_compiles(self):
        p = self.start({"data/wrap.lua": game(RED, "v1")})
        self.assertEqual(RED, p.still_screenshot().pixel(5, 5))
        broken = game(GREEN, "v2").replace("frames = 0", "frames = = 0")
        self.save("data/wrap.lua", broken)
        p.wait_for(REFUSED + r"data/wrap\.lua:\d+: ")

        def bar_shown():
            shot = p.screenshot()
            top = [shot.pixel(x, y) for y in range(0, 40, 2) for x in range(0, 1024, 4)]
            # The bar covers the top edge in its own colour, with light text on it.
            return shot if shot.pixel(5, 5) != RED and any(min(c) >= 150 for c in top) else None
        shot = p.wait_until(bar_shown, what="the refused save's line over the game")
        # Only a line: the game goes on drawing below it.
        self.assertEqual(RED, shot.pixel(512, 384))
        self.assertEqual(RED, shot.pixel(5, 700))

        self.save("data/wrap.lua", game(BLUE, "v3"))
        self.wait_colour(p, BLUE, within=5)
        p.wait_until(lambda: p.screenshot().pixel(5, 5) == BLUE, what="the line gone after a save that compiles")
        self.finish(p)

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
        time.sleep(1.0)  # the second in which a watching host would have reloaded
        # The game ran on through the second after the save, and still is the old one.
        wait_more(p, r"TICK v1 (\d+)", n=2)
        self.assertEqual(RED, self.colour(p))
        log = self.finish(p)
        self.assertNotIn("Watching", log)
        self.assertEqual(1, log.count("lua closing"), log)
        self.assertNotIn("INIT v2", log)

    def replace(self, rel, text):
        """Saves by writing a temporary file beside the target and renaming it over the target."""
        path = os.path.join(self.game, rel)
        temp = os.path.join(os.path.dirname(path), ".saving.tmp")
        with open(temp, "w") as f:
            f.write(text)
        os.rename(temp, path)

    def test_an_empty_or_half_written_bootstrap_is_refused_and_the_old_game_goes_on(self):
        p = self.start({"data/wrap.lua": game(RED, "v1")})
        whole = game(GREEN, "v2")
        # Cut before generic_wrap: it compiles but cannot start the game.
        half = whole[:whole.index("function generic_wrap")]
        cases = [("", "generic_wrap"), (half, "generic_wrap")]
        for text, missing in cases:
            with self.subTest(missing=missing):
                self.save("data/wrap.lua", text)
                p.wait_for(re.escape(REFUSED + "data/wrap.lua: defines no %s (is it empty or half-written?)" % missing))
                wait_more(p, r"TICK v1 (\d+)")
                self.assertEqual(RED, self.colour(p))
        self.assertNotIn("lua closing", p.log)
        self.save("data/wrap.lua", whole)
        self.wait_colour(p, GREEN, within=5)
        log = self.finish(p)
        self.assertEqual(["INIT v1", "INIT v2"], re.findall(r"INIT v\d", log))

    def test_the_restart_runs_the_bytes_that_were_checked_and_a_later_change_is_checked_again(self):
        # v1 hands its state over by writing a broken data/wrap.lua, after the check of v2 and
        # before v2 is loaded: the restart must still run the v2 that was checked.
        sabotage = r"""
local save_state = fuckshit
function fuckshit()
  local f = io.open("data/wrap.lua", "w") f:write("generic_wrap = = broken\n") f:close()
  return save_state()
end
"""
        p = self.start({"data/wrap.lua": game(RED, "v1", sabotage)})
        self.save("data/wrap.lua", game(GREEN, "v2"))
        self.wait_colour(p, GREEN, within=5)
        p.wait_for(r"INIT v2")
        # The broken file written meanwhile is checked like any save, and refused.
        p.wait_for(re.escape(REFUSED) + r"data/wrap\.lua:1: ")
        seen = int(wait_more(p, r"TICK v2 (\d+)"))
        self.assertGreater(int(wait_more(p, r"TICK v2 (\d+)")), seen)
        log = self.finish(p)
        self.assertEqual(1, log.count("Saved data/wrap.lua: restarting the scripts"), log)
        self.assertNotIn("Error at", log)

    def test_f12_under_the_watch_runs_the_checked_version_not_a_broken_save(self):
        p = self.start({"data/wrap.lua": game(RED, "v1")})
        self.save("data/wrap.lua", game(GREEN, "v2"))
        self.wait_colour(p, GREEN, within=5)
        self.save("data/wrap.lua", game(BLUE, "v3").replace("frames = 0", "frames = = 0"))
        p.wait_for(re.escape(REFUSED) + r"data/wrap\.lua:\d+: ")
        wid = p.window_id()
        subprocess.run(["xdotool", "windowfocus", "--sync", wid], env=p.env, check=True)
        subprocess.run(["xdotool", "key", "F12"], env=p.env, check=True)
        # The restart key restarts the version that was checked last.
        p.wait_count("INIT v2", 2)
        self.assertEqual(GREEN, self.colour(p))
        log = self.finish(p)
        self.assertEqual(["INIT v1", "INIT v2", "INIT v2"], re.findall(r"INIT v\d", log))

    def test_two_writers_racing_over_the_script_never_end_the_host(self):
        p = self.start({"data/wrap.lua": game(RED, "v1")})
        path = os.path.join(self.game, "data", "wrap.lua")
        # Versions of equal length, so that whatever the writers leave, once both have finished a
        # save, is a whole game; what is in between (empty, half, holes of zero bytes) is not.
        versions = [game(c, v) for c, v in [(GREEN, "r1"), (BLUE, "r2")]]
        saves_each, seconds = 500, 10.0
        began = time.monotonic()

        def writer(n):
            for i in range(saves_each):
                text = versions[(i + n) % 2]
                with open(path, "w") as f:  # truncates
                    f.write(text[:len(text) // 2])
                    f.flush()
                    time.sleep(0.001)
                    f.write(text[len(text) // 2:])
                wait = began + (i + 1) * seconds / saves_each - time.monotonic()
                if wait > 0:
                    time.sleep(wait)

        writers = [threading.Thread(target=writer, args=(n,)) for n in range(2)]
        for w in writers:
            w.start()
        for w in writers:
            w.join()
        took = time.monotonic() - began
        self.assertLess(took, seconds * 1.5, "the writers were too slow to make the race")
        self.assertIsNone(p.proc.poll(), "the host ended during the race; log:\n" + p.log)
        # Afterwards a good save restarts with that version.
        self.replace("data/wrap.lua", game(YELLOW, "v3"))
        self.wait_colour(p, YELLOW, within=5)
        p.wait_for(r"TICK v3 \d+")
        log = self.finish(p)
        self.assertNotIn("Error at", log)
        restarts = log.count("Saved data/wrap.lua: restarting the scripts")
        print("\n%d saves in %.1f s: %d restarts, %d refused checks" %
              (2 * saves_each, took, restarts, log.count(REFUSED)))

    def test_a_removed_data_directory_is_watched_again_when_it_comes_back(self):
        p = self.start({"data/wrap.lua": game(RED, "v1")})
        data = os.path.join(self.game, "data")
        keep = tempfile.mkdtemp(prefix="vexdata")
        self.addCleanup(shutil.rmtree, keep, True)
        font = os.path.join(keep, "Sansation_Regular.ttf")
        shutil.copy(os.path.join(data, "Sansation_Regular.ttf"), font)
        shutil.rmtree(data)
        p.wait_for(re.escape("Not watching the scripts under data/ any more: the directory is gone"))
        wait_more(p, r"TICK v1 (\d+)")
        # Restored from elsewhere in one move, with a new version: watched again, and its
        # scripts count as saved.
        restored = os.path.join(self.game, "restored")
        os.makedirs(restored)
        shutil.move(font, restored)
        with open(os.path.join(restored, "wrap.lua"), "w") as f:
            f.write(game(GREEN, "v2"))
        os.rename(restored, data)
        p.wait_for(re.escape("Watching the scripts under data/ for changes again: the directory is back"))
        self.wait_colour(p, GREEN, within=5)
        # Later saves are noticed.
        self.save("data/wrap.lua", game(BLUE, "v3"))
        self.wait_colour(p, BLUE, within=5)
        log = self.finish(p)
        self.assertEqual(["INIT v1", "INIT v2", "INIT v3"], re.findall(r"INIT v\d", log))

    def test_a_fifo_saved_as_the_script_blocks_nothing_and_counts_as_missing(self):
        p = self.start({"data/wrap.lua": game(RED, "v1")})
        fifo = os.path.join(self.game, "data", ".fifo")
        os.mkfifo(fifo)
        os.rename(fifo, os.path.join(self.game, "data", "wrap.lua"))
        # The old game goes on past the quiet time of the check: nothing waited on the FIFO, and
        # a missing file restarts nothing.
        seen = int(wait_more(p, r"TICK v1 (\d+)"))
        self.assertGreater(int(wait_more(p, r"TICK v1 (\d+)", n=3)), seen)
        self.assertEqual(RED, self.colour(p))
        self.assertNotIn("lua closing", p.log)
        self.assertNotIn(REFUSED, p.log)
        self.replace("data/wrap.lua", game(GREEN, "v2"))
        self.wait_colour(p, GREEN, within=5)
        log = self.finish(p)
        self.assertEqual(["INIT v1", "INIT v2"], re.findall(r"INIT v\d", log))

    def test_a_fifo_as_the_game_bootstrap_at_start_falls_back_to_the_shipped_one(self):
        game_dir = self.make_game(files={"quarn/wrap.lua": game(BLUE, "v1")})
        os.mkfifo(os.path.join(game_dir, "data", "wrap.lua"))
        for args in ([], ["--watch"]):
            with self.subTest(args=args):
                p = VexProcess(game_dir, self.x.display, ["--report=false"] + args)
                self.addCleanup(p.kill)
                p.wait_for(re.escape("cannot open data/wrap.lua: not a regular file"))
                p.wait_for(r"TICK v1 \d+")
                self.assertEqual(BLUE, self.colour(p))
                self.game = game_dir
                log = self.finish(p)
                os.remove(os.path.join(game_dir, "quit"))
                self.assertEqual(1, log.count("INIT v1"), log)


if __name__ == "__main__":
    unittest.main()
