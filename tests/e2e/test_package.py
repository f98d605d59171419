"""scripts/package.sh on a game whose path has spaces: the tarball, unpacked elsewhere, runs from
another working directory with the player's arguments, its libraries come from the package
(by ldd, and in the running process's own map), nothing leaks LD_LIBRARY_PATH, and the game's
per-user files go to a directory of its own. A directory without data/wrap.lua is refused."""
import os
import shutil
import subprocess
import tempfile
import unittest

from packaging import MUST_BUNDLE, check_resolution, package
from vexrun import FONT, PRELUDE, VexProcess, VexTestCase

GAME = PRELUDE + r'''
function wrap_init(...)
  print("args " .. table.concat({...}, "|"))
  print("library path " .. tostring(os.getenv("LD_LIBRARY_PATH")))
  print("config " .. GetConfigDirectory())
  MakeConfigDirectory()
  local f = assert(io.open(GetConfigDirectory() .. "save.txt", "w"))
  f:write("level 3\n")
  f:close()
  local g = assert(io.open("data/level.txt", "r"))
  print("level file " .. g:read("*l"))
  g:close()
end
function render()
  gl.ClearColor(0, 0, 0, 1) gl.Clear("COLOR_BUFFER_BIT")
  gl.Color(0.2, 0.8, 0.4, 1) gl.Rect(100, 100, 300, 200)
  if frame_count == 3 then print("drawn") end
end
'''


class PackageTest(VexTestCase):
    def setUp(self):
        self.base = tempfile.mkdtemp(prefix="vex package ")
        self.addCleanup(shutil.rmtree, self.base, True)

    def test_refuses_a_directory_without_wrap_lua(self):
        game = os.path.join(self.base, "not a game")
        os.makedirs(os.path.join(game, "data"))
        shutil.copy(FONT, os.path.join(game, "data"))
        out = os.path.join(self.base, "out")
        r = package(game, out)
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("has no data/wrap.lua", r.stderr)
        self.assertFalse(os.path.exists(os.path.join(out, "not-a-game")))
        self.assertFalse(os.path.exists(os.path.join(out, "not-a-game.tar.gz")))

    def test_a_game_that_names_its_per_user_directory_keeps_that_name(self):
        game = os.path.join(self.base, "named")
        os.makedirs(os.path.join(game, "data"))
        os.makedirs(os.path.join(game, "quarn"))
        with open(os.path.join(game, "data", "wrap.lua"), "w") as f:
            f.write(GAME)
        shutil.copy(FONT, os.path.join(game, "data"))
        with open(os.path.join(game, "quarn", "settings"), "w") as f:
            f.write("Config-Name=Own.Dir  # chosen by the game\n")
        out = os.path.join(self.base, "out")
        r = package(game, out, "--name", "shipped")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        with open(os.path.join(out, "shipped", "quarn", "settings")) as f:
            self.assertEqual(f.read(), "Config-Name=Own.Dir  # chosen by the game\n")
        with open(os.path.join(out, "shipped", "README.txt")) as f:
            self.assertIn("~/.config/Own.Dir/", f.read())

    def test_packaged_game_runs_from_any_directory_with_its_own_libraries_and_files(self):
        game = os.path.join(self.base, "my games", "Star Run")
        os.makedirs(os.path.join(game, "data"))
        os.makedirs(os.path.join(game, "quarn"))
        with open(os.path.join(game, "data", "wrap.lua"), "w") as f:
            f.write(GAME)
        # A file the game links to from elsewhere on the developer's machine.
        os.makedirs(os.path.join(self.base, "shared"))
        with open(os.path.join(self.base, "shared", "level.txt"), "w") as f:
            f.write("level one\n")
        os.symlink(os.path.join("..", "..", "..", "shared", "level.txt"), os.path.join(game, "data", "level.txt"))
        with open(os.path.join(game, "quarn", "settings"), "w") as f:
            f.write("# the game's own options stay\nreport=false")  # no newline at the end
        shutil.copy(FONT, os.path.join(game, "Sansation_Regular.ttf"))  # beside data/, not in it
        out = os.path.join(self.base, "out dir")
        r = package(game, out)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertTrue(os.path.isdir(os.path.join(out, "Star-Run")), os.listdir(out))

        # The player's copy: the tarball unpacked under a path with a space and a quote.
        install = os.path.join(self.base, "Player's Games")
        os.makedirs(install)
        subprocess.run(["tar", "-xzf", os.path.join(out, "Star-Run.tar.gz"), "-C", install], check=True)
        pkg = os.path.join(install, "Star-Run")
        for rel in ("play", "vex", "README.txt", "data/wrap.lua", "data/Sansation_Regular.ttf", "quarn/settings"):
            self.assertTrue(os.path.isfile(os.path.join(pkg, rel)), rel)
        with open(os.path.join(pkg, "quarn", "settings")) as f:
            settings = f.read().splitlines()
        self.assertIn("report=false", settings)
        self.assertIn("config_name=Star-Run", settings)
        with open(os.path.join(pkg, "README.txt")) as f:
            self.assertIn("~/.config/Star-Run/", f.read())
        self.assertFalse(os.path.islink(os.path.join(pkg, "data", "level.txt")))
        check_resolution(self, pkg)

        elsewhere = tempfile.mkdtemp(prefix="vexcwd")
        self.addCleanup(shutil.rmtree, elsewhere, True)
        config = os.path.join(elsewhere, "cfg")
        p = VexProcess(elsewhere, self.x.display, args=["--noaddr2line", "first", "two words"],
                       program=os.path.join(pkg, "play"), env={"XDG_CONFIG_HOME": config})
        self.addCleanup(p.kill)
        p.wait_for("drawn")
        log = p.log
        self.assertIn("args cygwin|./vex|first|two words", log)
        self.assertIn("library path nil", log)
        self.assertIn("level file level one", log)
        self.assertIn("config %s/Star-Run/" % config, log)
        # The running host mapped its libraries from the package, not from this machine.
        with open("/proc/%d/maps" % p.proc.pid) as f:
            mapped = {line.split(None, 5)[5].strip() for line in f if len(line.split(None, 5)) == 6}
        for soname in MUST_BUNDLE:
            self.assertIn(os.path.join(pkg, "lib", soname), mapped)
        shot = p.screenshot()
        self.assertEqual(shot.pixel(200, 150), (51, 204, 102))
        self.assertEqual(shot.pixel(50, 50), (0, 0, 0))
        p.close_window()
        self.assertEqual(p.wait(), 0, p.log)
        with open(os.path.join(config, "Star-Run", "save.txt")) as f:
            self.assertEqual(f.read(), "level 3\n")
        self.assertFalse(os.path.exists(os.path.join(config, "VEX.")))


class ConfigNameTest(VexTestCase):
    """The option a package sets names the per-user directory, one level below the base only."""

    def test_config_name_names_one_directory_below_the_base(self):
        wrap = PRELUDE + 'function wrap_init() print("config " .. GetConfigDirectory()) TriggerExit() end\n'
        for value, expected in [("My Game", "My Game"), ("..", None), ("a/b", None), ("", None)]:
            with self.subTest(value=value):
                game = self.make_game(files={"data/wrap.lua": wrap})
                config = os.path.join(game, "cfg")
                p = VexProcess(game, self.x.display, args=["--noreport", "--config_name=" + value],
                               env={"XDG_CONFIG_HOME": config})
                rc = p.wait()
                if expected:
                    self.assertEqual(rc, 0, p.log)
                    self.assertIn("config %s/%s/\n" % (config, expected), p.log)
                else:
                    self.assertNotEqual(rc, 0, p.log)
                    self.assertNotIn("config ", p.log)
                    self.assertRegex(p.log, r"Error at \S*os\.cpp:\d+ - !gConfigName\.empty\(\)")


if __name__ == "__main__":
    unittest.main()
