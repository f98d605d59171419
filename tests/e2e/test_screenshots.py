"""ScreenshotTo on the disks a player has: a full one (the old file stays, nothing is left behind,
the host goes on), a read-only directory (false at once), files and directories the player may or
may not write, many calls in one frame (all files complete, more than the open-files limit allows
at once), and a screenshot asked for in the frame that ends the game."""
import os
import re
import subprocess
import tempfile

from test_pictures import read_png
from vexrun import PRELUDE, VEX, VexProcess, VexTestCase

OLD = b"the previous screenshot, which must survive"

# Every frame drawn is a picture of its own: a background colour and a white bar whose place
# follow the count of frames drawn. The pass that asks for a screenshot and ends the game also
# lets go of the scene, so drawing one more frame would fail.
LAST_PASS = PRELUDE + r'''
COLOURS = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}}
scene = {drawn = 0}
function render()
  scene.drawn = scene.drawn + 1
  local n, c = scene.drawn, COLOURS[scene.drawn % 6 + 1]
  gl.ClearColor(c[1], c[2], c[3], 1)
  gl.Clear("COLOR_BUFFER_BIT")
  gl.MatrixMode("PROJECTION")
  gl.LoadIdentity()
  gl.Ortho(0, 1024, 768, 0, -1, 1)
  gl.MatrixMode("MODELVIEW")
  gl.LoadIdentity()
  gl.Color(1, 1, 1, 1)
  gl.Rect(n * 13 % 1000, 0, n * 13 % 1000 + 8, 768)
  return false
end
function game_loop()
  if frame_count == 20 then
    print("shot " .. tostring(ScreenshotTo("shot.png")) .. " of frame " .. scene.drawn)
    TriggerExit()
    scene = nil
  end
end
'''
COLOURS = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (0, 255, 255), (255, 0, 255)]

GAME = PRELUDE + r'''
TARGETS = {%(targets)s}
function render()
  gl.ClearColor(0, 1, 0, 1)
  gl.Clear("COLOR_BUFFER_BIT")
  return false
end
function game_loop(ms)
  if frame_count == 3 then
    local answers = {}
    for i, path in ipairs(TARGETS) do answers[i] = tostring(ScreenshotTo(path)) end
    print("answers " .. table.concat(answers, " "))
    %(then)s
  end
  if frame_count == 10 then print("still running") end
end
'''


def game_text(targets, then=""):
    return GAME % {"targets": ", ".join('"%s"' % t for t in targets), "then": then}


class ScreenshotDiskTest(VexTestCase):
    def tmpfs(self, options):
        """A private tmpfs mounted with the options; skips the test where it cannot be had."""
        if os.geteuid() != 0:
            self.skipTest("needs root to mount a small tmpfs (CI runs as root); running as uid %d" % os.geteuid())
        d = tempfile.mkdtemp(prefix="vexdisk")
        r = subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", d], capture_output=True, text=True)
        if r.returncode != 0:
            os.rmdir(d)
            self.skipTest("cannot mount a tmpfs here: " + r.stderr.strip())
        self.addCleanup(os.rmdir, d)
        self.addCleanup(subprocess.run, ["umount", d], check=True)
        return d

    def run_game(self, text, **kw):
        p = VexProcess(self.make_game(files={"data/wrap.lua": text}), self.x.display, ["--report=false"], **kw)
        self.addCleanup(p.kill)
        return p

    def test_a_full_disk_keeps_the_old_file_leaves_nothing_and_logs_one_line(self):
        disk = self.tmpfs("size=64k")
        target = os.path.join(disk, "shot.png")
        with open(target, "wb") as f:
            f.write(OLD)
        fd = os.open(os.path.join(disk, "filler"), os.O_WRONLY | os.O_CREAT)
        try:
            while os.write(fd, b"x" * 512) > 0:
                pass
        except OSError:
            pass
        os.close(fd)
        p = self.run_game(game_text([target]))
        p.wait_for("still running")
        p.request_quit()
        self.assertEqual(0, p.wait(), p.log)
        log = p.log
        self.assertIn("answers true", log)
        failures = [l for l in log.splitlines() if "not written" in l]
        self.assertEqual(1, len(failures), log)
        self.assertIn(target, failures[0])
        self.assertIn("No space left on device", failures[0])
        self.assertNotIn("Error at", log)
        with open(target, "rb") as f:
            self.assertEqual(OLD, f.read())
        self.assertEqual(["filler", "shot.png"], sorted(os.listdir(disk)))

    def test_a_read_only_directory_answers_false_at_once(self):
        if os.geteuid() == 0:
            # Permissions do not stop root: a read-only mount does.
            ro = self.tmpfs("size=64k")
            with open(os.path.join(ro, "shot.png"), "wb") as f:
                f.write(OLD)
            subprocess.run(["mount", "-o", "remount,ro", ro], check=True)
        else:
            ro = tempfile.mkdtemp(prefix="vexro")
            with open(os.path.join(ro, "shot.png"), "wb") as f:
                f.write(OLD)
            os.chmod(ro, 0o555)
            self.addCleanup(lambda: (os.chmod(ro, 0o755), os.remove(os.path.join(ro, "shot.png")), os.rmdir(ro)))
        # An existing file, a new one, a directory that does not exist, a directory as the name.
        targets = [os.path.join(ro, "shot.png"), os.path.join(ro, "new.png"), "no/such/dir/x.png", "data"]
        p = self.run_game(game_text(targets))
        p.wait_for("still running")
        p.request_quit()
        self.assertEqual(0, p.wait(), p.log)
        self.assertIn("answers false false false false", p.log)
        self.assertNotIn("screeny", p.log)
        self.assertEqual(["shot.png"], os.listdir(ro))
        with open(os.path.join(ro, "shot.png"), "rb") as f:
            self.assertEqual(OLD, f.read())

    def test_what_permissions_allow_an_unprivileged_player(self):
        # Root passes every permission check: as root the host runs as nobody.
        uid = os.geteuid()
        runner = 65534 if uid == 0 else uid
        # (target, mode of the file there before or None, answer, written)
        cases = [
            ("open/new.png", None, True, True),
            ("open/writable.png", 0o644, True, True),
            ("open/private.png", 0o600, True, True),
            ("open/read-only.png", 0o444, False, False),
            # A directory that takes no new files: a writable file in it is written in place.
            ("closed/writable.png", 0o644, True, True),
            ("closed/read-only.png", 0o444, False, False),
            ("closed/new.png", None, False, False),
        ]
        game = self.make_game(files={"data/wrap.lua": game_text([c[0] for c in cases])})
        for target, mode, _, _ in cases:
            os.makedirs(os.path.join(game, os.path.dirname(target)), exist_ok=True)
            if mode is not None:
                with open(os.path.join(game, target), "wb") as f:
                    f.write(OLD)
                os.chmod(os.path.join(game, target), mode)
        for d in ("home", "tmp", "run"):  # the host's own runtime directories
            os.makedirs(os.path.join(game, d))
        for root, dirs, files in os.walk(game):
            for name in [root] + [os.path.join(root, n) for n in files]:
                os.chown(name, runner, runner)
        inode = os.stat(os.path.join(game, "closed/writable.png")).st_ino
        os.chmod(os.path.join(game, "closed"), 0o555)
        self.addCleanup(os.chmod, os.path.join(game, "closed"), 0o755)
        drop = ["--reuid=%d" % runner, "--regid=%d" % runner, "--clear-groups", "--", VEX] if uid == 0 else [VEX]
        p = VexProcess(game, self.x.display, drop + ["--report=false"], program="setpriv" if uid == 0 else None)
        self.addCleanup(p.kill)
        p.wait_for("still running")
        p.request_quit()
        self.assertEqual(0, p.wait(), p.log)
        answers = " ".join(str(c[2]).lower() for c in cases)
        self.assertIn("answers " + answers, p.log)
        umask = os.umask(0)
        os.umask(umask)
        w, h, rows = read_png(os.path.join(game, cases[0][0]))
        self.assertEqual((0, 255, 0), rows[h // 2][w // 2][:3])
        with open(os.path.join(game, cases[0][0]), "rb") as f:
            picture = f.read()
        for target, mode, _, written in cases:
            with self.subTest(target=target):
                path = os.path.join(game, target)
                if written:
                    with open(path, "rb") as f:
                        self.assertEqual(picture, f.read())
                    self.assertEqual(mode if mode is not None else 0o666 & ~umask, os.stat(path).st_mode & 0o777)
                elif mode is None:
                    self.assertFalse(os.path.exists(path))
                else:
                    with open(path, "rb") as f:
                        self.assertEqual(OLD, f.read())
                    self.assertEqual(mode, os.stat(path).st_mode & 0o777)
        self.assertEqual(inode, os.stat(os.path.join(game, "closed/writable.png")).st_ino)
        for d in ("open", "closed"):
            self.assertEqual(sorted(os.path.basename(c[0]) for c in cases if c[0].startswith(d) and (c[1] or c[3])),
                             sorted(os.listdir(os.path.join(game, d))))
        self.assertNotIn("not written", p.log)

    def test_two_hundred_calls_in_one_frame_give_complete_files_past_the_open_files_limit(self):
        targets = ["shots/%03d.png" % i for i in range(200)]
        game = self.make_game(files={"data/wrap.lua": game_text(targets), "shots/000.png": OLD})
        # Fewer descriptors than calls: a call that held its file open until the frame would fail.
        wrapper = os.path.join(game, "limited")
        with open(wrapper, "w") as f:
            f.write('#!/bin/sh\nulimit -n 128\nexec "$@"\n')
        os.chmod(wrapper, 0o755)
        p = VexProcess(game, self.x.display, [VEX, "--report=false"], program=wrapper)
        self.addCleanup(p.kill)
        p.wait_for("still running")
        p.request_quit()
        self.assertEqual(0, p.wait(), p.log)
        self.assertIn("answers " + " ".join(["true"] * 200), p.log)
        self.assertEqual(1, p.log.count("screeny"), p.log)
        names = sorted(os.listdir(os.path.join(game, "shots")))
        self.assertEqual(["%03d.png" % i for i in range(200)], names)
        with open(os.path.join(game, "shots", "000.png"), "rb") as f:
            first = f.read()
        w, h, rows = read_png(os.path.join(game, "shots", "000.png"))
        self.assertEqual((0, 255, 0), rows[h // 2][w // 2][:3])
        for name in names:
            with open(os.path.join(game, "shots", name), "rb") as f:
                self.assertEqual(first, f.read(), name)

    def test_the_pass_that_ends_the_game_draws_no_more_and_its_screenshot_is_its_frame(self):
        game = self.make_game(files={"data/wrap.lua": LAST_PASS})
        p = VexProcess(game, self.x.display, ["--report=false"])
        self.addCleanup(p.kill)
        self.assertEqual(0, p.wait(), p.log)
        n = int(re.search(r"\] shot true of frame (\d+)$", p.log, re.M).group(1))
        w, h, rows = read_png(os.path.join(game, "shot.png"))
        self.assertEqual((1024, 768), (w, h))
        bar = range(n * 13 % 1000, n * 13 % 1000 + 8)
        expected = [(255, 255, 255, 255) if x in bar else COLOURS[n % 6] + (255,) for x in range(w)]
        wrong = [y for y in range(h) if rows[y] != expected]
        self.assertEqual([], wrong[:10], "rows unlike frame %d" % n)

    def test_a_screenshot_asked_for_in_the_frame_that_ends_the_game_is_written_whole(self):
        game = self.make_game(files={"data/wrap.lua": game_text(["shot.png"], "TriggerExit()"), "shot.png": OLD})
        p = VexProcess(game, self.x.display, ["--report=false"])
        self.addCleanup(p.kill)
        self.assertEqual(0, p.wait(), p.log)
        self.assertIn("answers true", p.log)
        w, h, rows = read_png(os.path.join(game, "shot.png"))
        self.assertEqual((1024, 768), (w, h))
        self.assertEqual((0, 255, 0), rows[h // 2][w // 2][:3])
        self.assertEqual([], [n for n in os.listdir(game) if n.endswith(".tmp")])
