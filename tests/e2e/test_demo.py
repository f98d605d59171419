"""The demo game of data/ played through the X server: real key presses start it and fly the
ship, the score and the ship's place change, a pause and an F12 restart keep the game where it
was (in the game's log lines and in the window's pixels); the headless run pictures a moment of
play; the README's first game runs; the committed pictures and sounds are the ones
scripts/make_assets.py makes."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

from vexrun import SOURCE_DIR, VEX, VexProcess, VexTestCase, hermetic_env

DATA = os.path.join(SOURCE_DIR, "data")
SUMMARY = r"(mode=\S+ paused=\S+ score=\d+ lives=\d+ level=\d+ ship=\S+ gems=\d+ rocks=\d+ clock=\d+)"


def read_png(path):
    """(width, height, bytes per pixel, raw rows without filter bytes) of an 8-bit RGB or RGBA
    PNG whose rows are all unfiltered, as the project's own writers make them."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, header = 8, b"", None
    while pos < len(data):
        size = int.from_bytes(data[pos:pos + 4], "big")
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + size]
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            idat += body
        pos += 12 + size
    width, height = int.from_bytes(header[0:4], "big"), int.from_bytes(header[4:8], "big")
    bpp = {2: 3, 6: 4}[header[9]]
    raw = zlib.decompress(idat)
    stride = width * bpp + 1
    rows = []
    for y in range(height):
        row = raw[y * stride:(y + 1) * stride]
        assert row[0] == 0, "filtered row in %s" % path
        rows.append(row[1:])
    return width, height, bpp, rows


def ship_of(summary):
    x, y = re.search(r"ship=([-\d.]+),([-\d.]+)", summary).groups()
    return float(x), float(y)


def check_showcase(test, moment, width, height, px):
    """Checks the picture of the showcase moment (px(x, y) gives its (r, g, b)) against what the
    game's log line says of that moment."""
    test.assertIn("mode=play paused=false", moment)
    test.assertNotIn("score=0 ", moment)
    test.assertEqual((width, height), (1024, 768))
    # The ship's red centre stripe where the game says the ship is.
    sx, sy = ship_of(moment)
    stripe = [px(int(sx), int(sy) + d) for d in range(4, 18)]
    test.assertTrue(all(r > 180 and g < 140 and b < 120 for r, g, b in stripe), stripe)
    # The score in white text at the top left, on the dark sky.
    corner = [px(x, y) for y in range(14, 60) for x in range(20, 220)]
    test.assertGreater(sum(1 for p in corner if min(p) > 220), 100)
    test.assertGreater(sum(1 for p in corner if max(p) < 40), 2000)
    # Crystals (cyan) and rocks (brown) somewhere on the screen.
    every = [px(x, y) for y in range(0, height, 2) for x in range(0, width, 2)]
    test.assertGreater(sum(1 for r, g, b in every if b > 200 and g > 160 and r < 120), 30)
    test.assertGreater(sum(1 for r, g, b in every if 60 < r < 170 and r > g > b and r - b > 20), 100)


class DemoTest(VexTestCase):
    def start(self, *args):
        game = self.make_game()
        shutil.copytree(DATA, os.path.join(game, "data"), dirs_exist_ok=True)
        self.p = VexProcess(game, self.x.display, args=args)
        self.addCleanup(self.p.kill)
        self.ready = self.p.wait_for("demo: Comet Catcher ready, " + SUMMARY).group(1)
        self.wid = self.p.window_id()
        self.xd("windowfocus", "--sync", self.wid)
        return self.p

    def xd(self, *args):
        subprocess.run(["xdotool"] + list(args), env=self.p.env, check=True)

    def ship_after_move(self, n):
        """The place where the ship comes to rest after the n-th steering of the run, as the game logs it."""
        return tuple(map(float, self.p.wait_count(r"demo: ship at ([-\d.]+),([-\d.]+)", n).groups()))

    def hold(self, key, seconds):
        self.xd("keydown", key)
        time.sleep(seconds)  # how long the key is held is the input itself
        self.xd("keyup", key)

    def quit_from_title(self):
        self.xd("key", "Escape")  # leaves the game for the title screen
        self.p.wait_for("demo: title screen")
        self.xd("key", "Escape")  # and quits from there
        self.assertEqual(self.p.wait(), 0, self.p.log)

    def test_keys_start_the_game_fly_the_ship_and_the_score_rises(self):
        p = self.start("seed=5")
        self.assertIn("mode=title", self.ready)
        self.xd("key", "Return")
        p.wait_for("demo: game started")
        # The first crystal of a game falls onto the ship where it starts.
        p.wait_for(r"demo: crystal caught, score=10$", timeout=60)
        x0, y0 = ship_of(self.ready)
        self.hold("Right", 0.4)
        x1, y1 = self.ship_after_move(1)
        self.assertGreater(x1, x0 + 20)
        self.assertEqual(y1, y0)
        self.hold("Up", 0.3)
        x2, y2 = self.ship_after_move(2)
        self.assertEqual(x2, x1)
        self.assertLess(y2, y1 - 20)
        self.quit_from_title()

    def test_pause_and_f12_restart_keep_the_game_where_it_was(self):
        p = self.start("play", "seed=9")
        p.wait_for(r"demo: crystal caught, score=10$", timeout=60)
        self.hold("Left", 0.3)
        self.ship_after_move(1)
        self.xd("key", "p")
        p.wait_for("demo: paused")
        before = p.still_screenshot()  # the paused game on the screen
        self.xd("key", "F12")
        saved = p.wait_for("demo: state saved, " + SUMMARY).group(1)
        restored = p.wait_for("demo: state restored, " + SUMMARY).group(1)
        drawn = p.wait_for("demo: drawn after restore, " + SUMMARY).group(1)
        self.assertEqual(restored, saved)
        self.assertEqual(drawn, saved)
        self.assertIn("paused=true", saved)
        self.assertIn("mode=play", saved)
        self.assertNotIn("score=0 ", saved)
        after = p.still_screenshot()
        # The new scripts draw the very same picture: score, lives, ship, rocks, crystals, stars.
        differing = [(x, y) for y in range(0, before.height, 3) for x in range(0, before.width, 3)
                     if before.pixel(x, y) != after.pixel(x, y)]
        self.assertEqual(differing[:10], [])
        # B shows the performance bar: its white frame marker appears at the right edge.
        def white_at_right_edge(img):
            return sum(1 for y in range(img.height) for x in range(img.width - 30, img.width)
                       if img.pixel(x, y) == (255, 255, 255))
        self.xd("key", "b")
        p.wait_for("demo: performance bar on")
        without = white_at_right_edge(after)
        white = p.wait_until(lambda: (lambda n: n > without + 20 and n)(white_at_right_edge(p.screenshot())),
                             what="the performance bar's frame marker")
        self.assertGreater(white, without + 20)
        # The game goes on from there, its own timing segment in the bar.
        self.xd("key", "p")
        p.wait_for("demo: resumed")
        self.hold("Right", 0.3)
        x, _ = self.ship_after_move(2)
        self.assertGreater(x, ship_of(saved)[0] + 20)
        self.quit_from_title()

    def test_a_restart_while_playing_hands_over_the_moving_game(self):
        p = self.start("play", "seed=11")
        p.wait_for(r"demo: crystal caught, score=10$", timeout=60)
        self.xd("key", "F12")
        saved = p.wait_for("demo: state saved, " + SUMMARY).group(1)
        restored = p.wait_for("demo: state restored, " + SUMMARY).group(1)
        self.assertEqual(restored, saved)
        self.assertIn("mode=play paused=false", saved)
        # Not the fresh game that the arguments alone would start.
        self.assertNotEqual(re.sub(r"clock=\d+", "", saved), re.sub(r"clock=\d+", "", self.ready))
        self.quit_from_title()

    def test_first_game_from_the_readme_draws_and_answers_keys(self):
        with open(os.path.join(SOURCE_DIR, "README.md")) as f:
            readme = f.read()
        section = readme.split("## Your first game", 1)[1]
        code = re.search(r"```lua\n(.*?)```", section, re.S).group(1)
        self.assertLessEqual(len(code.strip().splitlines()), 5, code)
        game = self.make_game(files={"data/wrap.lua": code})
        self.p = VexProcess(game, self.x.display)
        self.addCleanup(self.p.kill)
        self.wid = self.p.window_id(timeout=60)  # this game logs nothing that could be waited for
        self.xd("windowfocus", "--sync", self.wid)

        def square_left_edge():
            img = self.p.screenshot()
            row = [img.pixel(x, 384) for x in range(img.width)]
            yellow = [x for x, (r, g, b) in enumerate(row) if r > 200 and 150 < g < 255 and b < 100]
            return yellow[0] if yellow else None

        self.p.wait_until(lambda: square_left_edge() is not None, what="a square drawn")
        self.assertEqual(square_left_edge(), 472)
        self.xd("key", "Right")
        self.p.wait_until(lambda: square_left_edge() == 504, what="the square moved")
        self.xd("key", "Escape")
        self.assertEqual(self.p.wait(), 0, self.p.log)


class DemoSoundTest(VexTestCase):
    def test_music_plays_and_the_best_score_is_kept_across_runs(self):
        game = self.make_game()
        shutil.copytree(DATA, os.path.join(game, "data"), dirs_exist_ok=True)
        first = VexProcess(game, self.x.display, args=["play", "seed=5"])
        self.addCleanup(first.kill)
        first.wait_for("demo: music playing")
        first.wait_for(r"demo: crystal caught, score=10$", timeout=60)
        first.close_window()  # quitting in the middle of a game keeps its score as the best
        self.assertEqual(first.wait(), 0, first.log)
        self.assertIn("demo: best score 10 saved", first.log)
        self.assertNotIn("Sound_Stream", first.log)  # the music file was found and decoded
        # The next run of the same game directory (its own home: the same save directory).
        second = VexProcess(game, self.x.display)
        self.addCleanup(second.kill)
        second.wait_for("demo: best score 10 remembered")
        second.wait_for("demo: Comet Catcher ready")
        second.close_window()
        self.assertEqual(second.wait(), 0, second.log)
        self.assertNotIn("saved", second.log.replace("demo: state saved", ""))  # nothing better to save

    def test_start_and_catch_are_heard(self):
        """Through OpenAL Soft's file backend: the start jingle and the catch chime are mixed out
        as two separate sounds, the second as long after the first as the game logged it."""
        from test_sound import read_output
        game = self.make_game()
        shutil.copytree(DATA, os.path.join(game, "data"), dirs_exist_ok=True)
        conf_dir = tempfile.mkdtemp(prefix="vexalsoft")
        self.addCleanup(shutil.rmtree, conf_dir, True)
        out, conf = os.path.join(conf_dir, "out.wav"), os.path.join(conf_dir, "alsoft.conf")
        with open(conf, "w") as f:
            f.write("[general]\ndrivers = wave\n[wave]\nfile = %s\n" % out)
        p = VexProcess(game, self.x.display, args=["play", "seed=5"],
                       env={"ALSOFT_CONF": conf, "ALSOFT_DRIVERS": "wave"})
        self.addCleanup(p.kill)
        started = p.wait_for(r"\[\s*\d+f\s+([\d.]+)s.*demo: game started")
        caught = p.wait_for(r"\[\s*\d+f\s+([\d.]+)s.*demo: crystal caught, score=10$", timeout=60)
        time.sleep(1)  # the catch's chime plays out (in real time) before the window closes
        p.close_window()
        self.assertEqual(p.wait(), 0, p.log)
        self.assertNotIn("Cannot find sound effect", p.log)
        rate, samples = read_output(out)
        window = int(rate * 0.02)
        loud = [max(abs(v) for v in samples[i:i + window]) > 0.05 for i in range(0, len(samples) - window, window)]
        runs, start, quiet = [], None, 0
        for i, on in enumerate(loud + [False] * 10):
            if on:
                start = i if start is None else start
                quiet = 0
            elif start is not None:
                quiet += 1
                if quiet == 8:  # notes of one sound fade between them; 160 ms of quiet ends it
                    runs.append((start * 0.02, (i - 7 - start) * 0.02))
                    start = None
        self.assertGreaterEqual(len(runs), 2, runs)
        gap = float(caught.group(1)) - float(started.group(1))
        self.assertAlmostEqual(runs[1][0] - runs[0][0], gap, delta=0.3)
        self.assertAlmostEqual(runs[0][1], 0.36, delta=0.1)  # four notes of 90 ms


class HeadlessDemoTest(unittest.TestCase):
    def test_headless_run_pictures_a_moment_of_play(self):
        out = tempfile.mkdtemp(prefix="vexdemo")
        self.addCleanup(shutil.rmtree, out, True)
        picture = os.path.join(out, "demo.png")
        env = hermetic_env(out)
        r = subprocess.run([sys.executable, os.path.join(SOURCE_DIR, "scripts", "headless_demo.py"), VEX, picture],
                           env=env, capture_output=True, text=True, timeout=300)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        moment = re.search("demo: showcase moment, " + SUMMARY, r.stdout).group(1)
        width, height, bpp, rows = read_png(picture)
        check_showcase(self, moment, width, height, lambda x, y: tuple(rows[y][x * bpp:x * bpp + 3]))


class AssetTest(unittest.TestCase):
    def test_committed_pictures_and_sounds_are_those_the_script_makes(self):
        out = tempfile.mkdtemp(prefix="vexassets")
        self.addCleanup(shutil.rmtree, out, True)
        subprocess.run([sys.executable, os.path.join(SOURCE_DIR, "scripts", "make_assets.py"), out], check=True,
                       capture_output=True)
        made = sorted(os.listdir(out))
        committed = sorted(n for n in os.listdir(DATA) if n.endswith((".png", ".wav", ".ogg", ".jpg")))
        self.assertEqual(committed, made)
        for name in made:
            if name.endswith(".wav"):
                with open(os.path.join(out, name), "rb") as a, open(os.path.join(DATA, name), "rb") as b:
                    self.assertEqual(a.read(), b.read(), name)
            else:  # compression may differ between zlib versions; the pixels may not
                self.assertEqual(read_png(os.path.join(out, name)), read_png(os.path.join(DATA, name)), name)


if __name__ == "__main__":
    unittest.main()
