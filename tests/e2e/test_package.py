"""scripts/package.sh on a game whose path has spaces: the tarball, unpacked elsewhere, runs from
another working directory with the player's arguments, its libraries come from the package
(by ldd, and in the running process's own map), nothing leaks LD_LIBRARY_PATH, and the game's
per-user files go to a directory of its own; its stripped host names functions and lines in a
crash trace again once its .debug file lies beside it. A directory without data/wrap.lua, a
config_name that names no single folder and an OUT inside the game are refused, leaving nothing
behind; a failed write keeps the previous package; a package unpacked by root runs for another
user; names may start with '-'."""
import os
import re
import shutil
import stat
import subprocess
import tarfile
import tempfile
import unittest

from packaging import BAD_CONFIG_NAMES, CONFIG_NAME_RULE, MUST_BUNDLE, PACKAGE_SH, check_resolution, package
from vexrun import FONT, PRELUDE, VexProcess, VexTestCase

GAME = PRELUDE + r'''
function wrap_init(...)
  print("args " .. table.concat({...}, "|"))
  for _, a in ipairs({...}) do if a == "crash" then error("asked to crash") end end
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


# Where a crash trace names a function of the host by its source file and line.
SYMBOLISED = re.compile(r"\]   \S+/quarn/\S+\.cpp:\d+.* - \S+")


def make_game(path, settings=None, mode=None):
    """A game directory with GAME as its script and the font; files get `mode` when given."""
    os.makedirs(os.path.join(path, "data"))
    os.makedirs(os.path.join(path, "quarn"))
    with open(os.path.join(path, "data", "wrap.lua"), "w") as f:
        f.write(GAME)
    with open(os.path.join(path, "data", "level.txt"), "w") as f:
        f.write("level one\n")
    shutil.copy(FONT, os.path.join(path, "data"))
    if settings is not None:
        with open(os.path.join(path, "quarn", "settings"), "w") as f:
            f.write(settings)
    if mode is not None:
        for top, dirs, files in os.walk(path):
            for n in files:
                os.chmod(os.path.join(top, n), mode)
            for n in dirs:
                os.chmod(os.path.join(top, n), mode | 0o100)
    return path


def reachable_by_all(path):
    """Whether every folder from the root down to path lets other users through."""
    path = os.path.abspath(path)
    while True:
        if not os.stat(path).st_mode & stat.S_IXOTH:
            return False
        parent = os.path.dirname(path)
        if parent == path:
            return True
        path = parent


def tree(path):
    """Every name under path with its type, size and mode: what a failure must leave as it was."""
    found = {}
    for top, dirs, files in os.walk(path):
        for n in dirs + files:
            full = os.path.join(top, n)
            st = os.lstat(full)
            found[os.path.relpath(full, path)] = (stat.S_IFMT(st.st_mode), st.st_size, st.st_mode, st.st_mtime_ns)
    return found


class PackageTest(VexTestCase):
    def setUp(self):
        self.base = tempfile.mkdtemp(prefix="vex package ")
        self.addCleanup(shutil.rmtree, self.base, True)

    def test_refusals_leave_nothing_behind(self):
        """A config_name the host would refuse, and an OUT inside what goes into the package: the
        reason, and neither OUT nor anything in the game is made."""
        cases = [("config_name=%s\n" % value, "out",
                  'invalid value "%s" for option config_name: %s' % (value, CONFIG_NAME_RULE))
                 for value in BAD_CONFIG_NAMES]
        cases += [
            # The last line is the one the host takes: a good one before it mends nothing.
            ("config_name=Mine\nConfig-Name = ../x  # comment\n", "out",
             'invalid value " ../x" for option config_name: ' + CONFIG_NAME_RULE),
            ("", os.path.join("GAME", "data", "x"), "OUT must not lie inside the game's data/ or quarn/"),
            ("", os.path.join("GAME", "quarn", "new", "dir"), "OUT must not lie inside the game's data/ or quarn/"),
        ]
        for i, (settings, out, reason) in enumerate(cases):
            with self.subTest(settings=settings, out=out):
                game = make_game(os.path.join(self.base, "game%d" % i), settings)
                before = tree(game)
                out = os.path.join(self.base, out.replace("GAME", game))
                r = package(game, out)
                self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                self.assertIn(reason, r.stderr)
                self.assertFalse(os.path.exists(out))
                self.assertEqual(tree(game), before)

    @unittest.skipUnless(os.geteuid() == 0, "mounting a small file system needs root")
    def test_a_failed_write_keeps_the_previous_package(self):
        """OUT fills up while the second package is written: the first one, folder, tarball and
        debug file, is still there as it was, and no temporary file is left."""
        game = make_game(os.path.join(self.base, "game"))
        out = os.path.join(self.base, "small")
        os.makedirs(out)
        # In a mount namespace of its own, so that the file system goes with the process, however
        # the test ends. The second run gets the room for the folder and the debug file and half
        # of the tarball.
        script = r'''set -e
mount -t tmpfs -o size=200m tmpfs "$2"
"$1" "$3" "$2" > /dev/null
listing() { (cd "$2" && find . -printf '%p %y %s %m\n' -exec sh -c '[ -d "$1" ] || sha256sum < "$1"' sh {} \; | sort); }
listing "$@" > "$2.before"
folder=$(du -s -B1 "$2/game" | cut -f1)
debug=$(du -s -B1 "$2/game.debug" | cut -f1)
tarball=$(du -s -B1 "$2/game.tar.gz" | cut -f1)
free=$(df -B1 --output=avail "$2" | tail -1)
fallocate -l $((free - folder - debug - tarball / 2)) "$2/filler"
set +e
"$1" "$3" "$2" 2> "$2.err" > /dev/null
echo "status $?"
rm "$2/filler"
listing "$@" > "$2.after"
cat "$2.err"
cmp "$2.before" "$2.after" && echo same
'''
        probe = subprocess.run(["unshare", "--mount", "--propagation", "private", "true"], capture_output=True,
                               text=True)
        if probe.returncode == 0:
            r = subprocess.run(["unshare", "--mount", "--propagation", "private", "bash", "-c", script, "script",
                                PACKAGE_SH, out, game], capture_output=True, text=True, timeout=600)
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            self.assertRegex(r.stdout, r"^status [1-9]\d*\n", r.stdout)
            self.assertIn("No space left on device", r.stdout)
            self.assertTrue(r.stdout.endswith("same\n"), r.stdout)
            return
        # No private mounts here (a chroot whose root is no mount point cannot make one): the
        # second run's writes are cut off by a file size limit instead, half way through the
        # tarball, which fails the package as a full disk would.
        self.assertEqual(package(game, out).returncode, 0)
        before = tree(out)
        half = os.path.getsize(os.path.join(out, "game.tar.gz")) // 2
        r = subprocess.run(["prlimit", "--fsize=%d" % half, PACKAGE_SH, game, out], capture_output=True, text=True,
                           timeout=600)
        self.assertNotEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(before, tree(out))

    def test_unpacked_by_root_it_runs_for_another_user_and_names_may_start_with_a_dash(self):
        """A game whose files only their owner may read, packaged under a umask that keeps
        everything private: the package's folders are 0755 and its files readable by all."""
        make_game(os.path.join(self.base, "-dash"), mode=0o600)
        r = subprocess.run([PACKAGE_SH, "--", "-dash", "-out"], cwd=self.base, capture_output=True, text=True,
                           timeout=600, preexec_fn=lambda: os.umask(0o077))
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        tarball = os.path.join(self.base, "-out", "dash.tar.gz")
        with tarfile.open(tarball) as t:
            members = t.getmembers()
        self.assertIn("dash/data/wrap.lua", [m.name for m in members])
        for m in members:
            if m.isdir():
                self.assertEqual(m.mode, 0o755, m.name)
            else:
                self.assertEqual(m.mode & 0o444, 0o444, m.name)
                self.assertEqual(m.mode & 0o022, 0, m.name)
        if os.geteuid() != 0:
            return  # unpacking as root and running as another user need root
        os.chmod(self.base, 0o755)
        # The other user must be let through every folder above the package and its home.
        place = self.base
        if not reachable_by_all(place):
            place = tempfile.mkdtemp(prefix="vexpackage", dir="/tmp")
            os.chmod(place, 0o755)
            self.addCleanup(shutil.rmtree, place, True)
        install = os.path.join(place, "opt")
        os.makedirs(install)
        subprocess.run(["tar", "-xzf", tarball, "-C", install], check=True)
        player = os.path.join(place, "player")
        for d in ("", "home", "tmp", "run"):
            os.makedirs(os.path.join(player, d), exist_ok=True)
            os.chown(os.path.join(player, d), 65534, 65534)
        p = VexProcess(player, self.x.display,
                       args=["--reuid=65534", "--regid=65534", "--clear-groups", "--",
                             os.path.join(install, "dash", "play"), "--noaddr2line"],
                       program="setpriv")
        self.addCleanup(p.kill)
        p.wait_for("drawn")
        self.assertIn("level file level one", p.log)
        p.close_window()
        self.assertEqual(p.wait(), 0, p.log)
        with open(os.path.join(player, "home", ".config", "dash", "save.txt")) as f:
            self.assertEqual(f.read(), "level 3\n")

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

        # The shipped host is stripped; its debugging information lies beside the package, and
        # with it beside the host a crash trace names source files and lines again.
        sections = subprocess.run(["readelf", "-S", os.path.join(pkg, "vex")], capture_output=True, text=True).stdout
        self.assertNotIn(".debug_info", sections)
        self.assertNotIn(".symtab", sections)
        self.assertIn(".gnu_debuglink", sections)
        debug = os.path.join(out, "Star-Run.debug")
        self.assertIn(".debug_info", subprocess.run(["readelf", "-S", debug], capture_output=True, text=True).stdout)
        for beside in (False, True):
            with self.subTest(debug_file_beside_the_host=beside):
                if beside:
                    shutil.copy(debug, pkg)
                p = VexProcess(elsewhere, self.x.display, args=["--addr2line", "--report=false", "crash"],
                               program=os.path.join(pkg, "play"), env={"XDG_CONFIG_HOME": config})
                self.addCleanup(p.kill)
                self.assertEqual(p.wait(40), 1, p.log)
                self.assertIn("asked to crash", p.log)
                if beside:
                    self.assertRegex(p.log, SYMBOLISED)
                else:
                    self.assertNotRegex(p.log, SYMBOLISED)


class ConfigNameTest(VexTestCase):
    """The option a package sets names the per-user directory, one level below the base only; a
    value that names no single folder ends the start before the window opens."""

    def test_config_name_names_one_directory_below_the_base(self):
        wrap = PRELUDE + 'function wrap_init() print("config " .. GetConfigDirectory()) TriggerExit() end\n'
        cases = [(["--config_name=My Game"], None, "My Game"), (["--config_name=..x"], None, "..x"),
                 # The command line mends a bad settings file line.
                 (["--config_name=Mine"], "config_name=../x\n", "Mine")]
        cases += [(["--config_name=" + value], None, value) for value in BAD_CONFIG_NAMES]
        cases += [([], "config_name=%s\n" % value, value) for value in BAD_CONFIG_NAMES[:3]]
        for args, settings, value in cases:
            with self.subTest(args=args, settings=settings):
                files = {"data/wrap.lua": wrap}
                if settings:
                    files["quarn/settings"] = settings
                game = self.make_game(files=files)
                config = os.path.join(game, "cfg")
                p = VexProcess(game, self.x.display, args=["--noreport"] + args, env={"XDG_CONFIG_HOME": config})
                rc = p.wait()
                if value not in BAD_CONFIG_NAMES:
                    self.assertEqual(rc, 0, p.log)
                    self.assertIn("config %s/%s/\n" % (config, value), p.log)
                else:
                    self.assertEqual(rc, 1, p.log)
                    self.assertIn('] Invalid value "%s" for option config_name: %s\n' % (value, CONFIG_NAME_RULE),
                                  p.log)
                    self.assertNotIn("config ", p.log)
                    self.assertNotIn("SetTitle", p.log)  # the window was never named, let alone opened


if __name__ == "__main__":
    unittest.main()
