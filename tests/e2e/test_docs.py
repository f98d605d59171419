"""Runs every example of the scripting reference (docs/scripting.md) in the real host, so that
the reference cannot rot. Each ```lua block is a complete data/wrap.lua; its first comment lines
say how to run it and what it shows (see the reference's last section)."""
import os
import re
import struct
import subprocess
import time
import unittest

from vexrun import SOURCE_DIR, VexProcess, VexTestCase, png_rgba

REFERENCE = os.path.join(SOURCE_DIR, "docs", "scripting.md")
DIRECTIVE = re.compile(r"^-- (example|args|settings|file|env|press|resave|expect|exit|rerun): ?(.*)$")
# Log texts that mean a script or the host failed.
FAILURES = ("Error at ", "Crash", "FATAL EXPLOSION", "fallback bootstrap", "Invalid commandline argument")


def lua_blocks(text):
    """(line number, code) of every ```lua block."""
    blocks, lines = [], text.split("\n")
    i = 0
    while i < len(lines):
        if lines[i].strip() == "```lua":
            start, body = i + 1, []
            i += 1
            while i < len(lines) and lines[i].strip() != "```":
                body.append(lines[i])
                i += 1
            blocks.append((start + 1, "\n".join(body) + "\n"))
        i += 1
    return blocks


def directives(code):
    """The leading directive lines of an example, in order, as (kind, value)."""
    out = []
    for line in code.split("\n"):
        m = DIRECTIVE.match(line)
        if not m:
            break
        out.append((m.group(1), m.group(2).strip()))
    return out


def beep_wav():
    rate, frames = 22050, 2205
    data = b"".join(struct.pack("<h", (i * 40 % 2000) - 1000) for i in range(frames))
    return (b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " +
            struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16) + b"data" + struct.pack("<I", len(data)) + data)


# The files every example game gets: a 16 x 8 picture, red at the top-left, and a short sound.
SHIP_PIXEL = lambda x, y: (255, 0, 0, 255) if (x, y) == (0, 0) else (40 + x * 10, 80 + y * 20, 200, 255)
SHIP = png_rgba(16, 8, SHIP_PIXEL)
BEEP = beep_wav()

with open(REFERENCE) as f:
    BLOCKS = lua_blocks(f.read())


class ReferenceTest(unittest.TestCase):
    def test_every_lua_block_is_a_named_example_that_expects_something(self):
        self.assertTrue(BLOCKS, "no examples found in " + REFERENCE)
        names = []
        for line, code in BLOCKS:
            d = directives(code)
            self.assertTrue(d and d[0][0] == "example" and d[0][1],
                            "the ```lua block at line %d does not begin with '-- example: NAME'" % line)
            self.assertIn("expect", [k for k, _ in d], "example %s shows nothing to check" % d[0][1])
            names.append(d[0][1])
        self.assertEqual(len(names), len(set(names)), "example names repeat: %s" % names)

    def test_the_directive_reader_finds_what_an_example_says(self):
        code = ("-- example: x\n-- args: --watch\n-- file: a.conf=x = 1\\ny = 2\n-- env: A=a.conf\n-- press: a F12\n"
                "-- expect: hello\n-- rerun: --replay=r\nprint('-- expect: not this')\n")
        self.assertEqual([("example", "x"), ("args", "--watch"), ("file", "a.conf=x = 1\\ny = 2"), ("env", "A=a.conf"),
                          ("press", "a F12"), ("expect", "hello"), ("rerun", "--replay=r")], directives(code))
        self.assertEqual([(3, "-- example: y\nx = 1\n")], lua_blocks("text\n```lua\n-- example: y\nx = 1\n```\n"))


class ExamplesTest(VexTestCase):
    def run_example(self, code):
        steps = directives(code)
        files = {"data/wrap.lua": code, "data/ship.png": SHIP, "data/beep.wav": BEEP}
        settings = [v for k, v in steps if k == "settings"]
        if settings:
            files["quarn/settings"] = "\n".join(settings) + "\n"
        for path, text in (v.split("=", 1) for k, v in steps if k == "file"):
            files[path] = text.replace("\\n", "\n")
        env = dict(v.split("=", 1) for k, v in steps if k == "env")
        game = self.make_game(files=files)
        # Each "rerun" starts the host again in the same game directory with its own arguments.
        runs = [([a for k, v in steps if k == "args" for a in v.split()], [])]
        for kind, value in steps:
            if kind == "rerun":
                runs.append((value.split(), []))
            else:
                runs[-1][1].append((kind, value))
        for args, run_steps in runs:
            self.run_once(game, args, run_steps, env)
        return game

    def run_once(self, game, args, steps, env):
        exits = [int(v) for k, v in steps if k == "exit"]
        want_exit = exits[0] if exits else 0
        p = VexProcess(game, self.x.display, args, env=env)
        self.addCleanup(p.kill)
        since = 0  # what is expected after a press or a save must appear after it
        focused = False
        for kind, value in steps:
            if kind == "expect":
                p.wait_text(value, since)
            elif kind == "press":
                if not focused:
                    wid = p.window_id()
                    subprocess.run(["xdotool", "windowfocus", "--sync", wid], env=p.env, check=True)
                    # The pointer stays over the window, which keeps the keyboard focus there.
                    subprocess.run(["xdotool", "mousemove", "--window", wid, "500", "400"], env=p.env, check=True)
                    time.sleep(0.3)  # the focus and the pointer reach the host before the keys
                    focused = True
                since = len(p.log)
                # A key the keyboard map lacks (eacute) is mapped for its press and the map put
                # back after the delay: a slow host (the sanitized build) must read the press first.
                subprocess.run(["xdotool", "key", "--delay", "250"] + value.split(), env=p.env, check=True)
            elif kind == "resave":
                since = len(p.log)
                path = os.path.join(game, value)
                with open(path) as f:
                    text = f.read()
                with open(path, "w") as f:
                    f.write(text)
        if not exits:  # a run that does not end by itself
            time.sleep(0.3)  # a few more frames, in which a late failure would still be logged
            p.close_window()
        rc = p.wait(30)
        log = p.log
        self.assertEqual(want_exit, rc, log)
        if want_exit == 0:
            for failure in FAILURES:
                self.assertNotIn(failure, log)


def check_texture_example(test, game):
    """The texture example's screenshot, pixel for pixel: the ship four times its size with texel
    (x, y) on the pixels 100 + 4x … 103 + 4x, 100 + 4y … 103 + 4y, and nothing drawn around it."""
    from test_pictures import read_png
    w, h, rows = read_png(os.path.join(game, "shot.png"))
    test.assertEqual((1024, 768), (w, h))
    wrong = []
    for y in range(99, 100 + 4 * 8 + 1):
        for x in range(99, 100 + 4 * 16 + 1):
            inside = 100 <= x < 100 + 4 * 16 and 100 <= y < 100 + 4 * 8
            want = SHIP_PIXEL((x - 100) // 4, (y - 100) // 4)[:3] if inside else (0, 0, 0)
            if rows[y][x][:3] != want:
                wrong.append(((x, y), rows[y][x][:3], want))
    test.assertEqual([], wrong[:10], "%d pixels differ (pixel, seen, expected)" % len(wrong))


def check_sound_file_example(test, game):
    """The sound routed to a file: the beep is in it, not silence."""
    from test_sound import read_output
    _rate, samples = read_output(os.path.join(game, "heard.wav"))
    test.assertGreater(max(abs(s) for s in samples), 0.01)


def check_vertex_buffer_example(test, game):
    """The square from the vertex buffer: orange over the middle half of each axis (pixels
    384 … 639 across, 288 … 479 down), black beside it."""
    from test_pictures import read_png
    w, h, rows = read_png(os.path.join(game, "shot.png"))
    test.assertEqual((1024, 768), (w, h))
    for x, y, inside in [(512, 384, True), (386, 290, True), (637, 477, True), (380, 384, False),
                         (644, 384, False), (512, 284, False), (512, 484, False)]:
        r, g, b = rows[y][x][:3]
        seen = r == 255 and abs(g - 128) <= 1 and b == 0
        test.assertEqual(inside, seen, "pixel (%d, %d) is %s" % (x, y, (r, g, b)))


# Examples whose pictures or sound are checked beyond their log lines, by example name.
PICTURE_CHECKS = {"texture": check_texture_example, "sound-to-a-file": check_sound_file_example,
                  "gl-vertex-buffer": check_vertex_buffer_example}


def add_example_tests():
    for line, code in BLOCKS:
        d = directives(code)
        if not d or d[0][0] != "example":
            continue  # reported by ReferenceTest
        name = re.sub(r"\W", "_", d[0][1])

        def test(self, code=code, check=PICTURE_CHECKS.get(d[0][1])):
            game = self.run_example(code)
            if check:
                check(self, game)

        test.__doc__ = "the example %s (docs/scripting.md line %d) runs and shows what it says" % (d[0][1], line)
        setattr(ExamplesTest, "test_example_" + name, test)


add_example_tests()

if __name__ == "__main__":
    unittest.main()
