"""The Windows build (scripts/build_windows.sh) run under Wine on a virtual X server: the demo's
showcase read back from the window, a script error's dump and reporter, a fault's stack trace,
a screenshot file, devices refused as files, keys sent into the window and the window closed,
the end of the session, live reload of a saved script, a save and a recording that replays,
sound through OpenAL Soft's wave writer, and the packaged zip unpacked to a path with spaces and
non-ASCII letters and played. Each test class makes a fresh Wine prefix in its own temporary
folder."""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import wave
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from test_demo import SUMMARY, check_showcase  # noqa: E402
from test_pictures import read_png  # noqa: E402
from test_sound import read_output  # noqa: E402
from vexrun import PRELUDE, SOURCE_DIR, VexProcess, Xvfb, make_game, wait_until  # noqa: E402

BUILD = os.environ.get("VEX_WINDOWS_BUILD", os.path.join(SOURCE_DIR, "build-windows"))
EXE = os.path.join(BUILD, "host", "vex.exe")
DLL_DIR = os.path.join(BUILD, "deps", "prefix", "bin")
CROSS_CC = "x86_64-w64-mingw32-gcc-posix"


def runtime_dirs():
    """Where the compiler's own DLLs (libstdc++, libgcc, winpthread) lie."""
    out = subprocess.run(["x86_64-w64-mingw32-g++-posix", "-print-file-name=libstdc++-6.dll"],
                         capture_output=True, text=True, check=True).stdout.strip()
    return [os.path.dirname(out), "/usr/x86_64-w64-mingw32/lib"]


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class WineTestCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.isfile(EXE):
            raise AssertionError("no Windows host at %s: run scripts/build_windows.sh" % EXE)
        cls.root = tempfile.mkdtemp(prefix="vexwine")
        cls.x = Xvfb()
        cls.prefix = os.path.join(cls.root, "prefix")
        os.mkdir(os.path.join(cls.root, "tmp"))
        started = time.monotonic()
        r = subprocess.run(["wineboot", "-i"], env=cls.wine_env(), capture_output=True, timeout=300)
        subprocess.run(["wineserver", "-w"], env=cls.wine_env(), timeout=120)
        if r.returncode != 0 or not os.path.isdir(os.path.join(cls.prefix, "drive_c")):
            raise AssertionError("wineboot failed: %s" % r.stderr.decode("utf-8", "replace")[-2000:])
        cls.prefix_seconds = time.monotonic() - started

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["wineserver", "-k"], env=cls.wine_env(), timeout=60)
        cls.x.stop()
        shutil.rmtree(cls.root, True)

    @classmethod
    def wine_env(cls, dll_dirs=None):
        """Wine on this class's prefix and display, quiet, without the .NET and HTML installers,
        finding the build's DLLs (or those of dll_dirs) through its PATH. Wine keeps its server's
        socket under TMPDIR: every Wine program of the class shares the one temporary folder, so
        that they all talk to the prefix's one server."""
        dirs = [DLL_DIR] + runtime_dirs() if dll_dirs is None else dll_dirs
        return dict(os.environ, WINEPREFIX=cls.prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
                    WINEPATH=";".join(windows_path(d) for d in dirs), DISPLAY=cls.x.display,
                    TMPDIR=os.path.join(cls.root, "tmp"))

    def unix_path(self, path):
        """The file a Windows path (as the host logs it, with / or \\) names in this prefix."""
        # Windows drops a trailing dot from a name ("VEX./x" is the folder "VEX"), and so does Wine.
        parts = path.replace("\\", "/").split("/")
        path = "/".join(part if part in (".", "..") else part.rstrip(".") for part in parts)
        if path[:2].upper() == "Z:":
            return path[2:]
        if path[:2].upper() == "C:":
            return os.path.join(self.prefix, "drive_c", path[3:])
        raise AssertionError("not a path of this prefix: " + path)

    def assert_plays_showcase(self, p):
        """The demo's showcase moment, read back from the window, then the window closed; the
        OpenAL32.dll beside the build or the package was found and started."""
        moment = p.wait_for("demo: showcase moment, " + SUMMARY, timeout=180).group(1)
        shot = p.still_screenshot(timeout=60)
        check_showcase(self, moment, shot.width, shot.height, shot.pixel)
        p.close_window()
        self.assertEqual(p.wait(30), 0, p.log)
        self.assertNotIn("Sound driver", p.log)

    def make_game(self, fixture=None, files=None):
        game = make_game(fixture, files)
        self.addCleanup(shutil.rmtree, game, True)
        return game

    def run_host(self, game, args=(), env=None, exe=EXE, dll_dirs=None):
        """The Windows host started by Wine in the game folder, its log read as on Linux."""
        e = {k: v for k, v in self.wine_env(dll_dirs).items() if k.startswith("WINE") or k == "TMPDIR"}
        e.update(env or {})
        p = VexProcess(game, self.x.display, [exe] + list(args), env=e, program="wine")
        self.addCleanup(p.kill)
        return p


class HostUnderWineTest(WineTestCase):
    def test_the_demo_showcase_is_drawn_in_the_window(self):
        game = self.make_game()
        shutil.copytree(os.path.join(SOURCE_DIR, "data"), os.path.join(game, "data"), dirs_exist_ok=True)
        p = self.run_host(game, ["showcase"])
        self.assert_plays_showcase(p)

    def cross_built(self, name, source, *flags):
        """A helper program or DLL of tests/windows/, built once per class."""
        out = os.path.join(self.root, name)
        if not os.path.exists(out):
            subprocess.run([CROSS_CC, "-O1", *flags, "-o", out, os.path.join(HERE, source)], check=True)
        return out

    def crash(self, script):
        """Runs a game that ends on the crash road at its third frame, with the test reporter;
        checks the road's common end and returns (log, dump path, dump text, reporter args)."""
        game = self.make_game(files={"data/wrap.lua": PRELUDE + script})
        shutil.copy(self.cross_built("reporter.exe", "reporter.c"), os.path.join(game, "data", "reporter.exe"))
        p = self.run_host(game)
        rc = p.wait(60)
        self.assertEqual(rc, 1, p.log)
        self.assertIn("End of stack", p.log)
        self.assertNotIn("Error in crash handling", p.log)
        self.assertNotIn("took too long", p.log)
        dump = re.search(r"Wrote debug dump to (\S+)", p.log)
        self.assertTrue(dump, p.log)
        with open(self.unix_path(dump.group(1)), encoding="utf-8") as f:
            dumped = f.read()
        self.assertIn("frame 3\n", dumped)
        args_file = os.path.join(game, "reporter_args.txt")
        wait_until(lambda: os.path.exists(args_file), 20, "the reporter's arguments")
        with open(args_file, encoding="utf-8") as f:
            args = f.read().splitlines()
        self.assertEqual(args[1:4], ["vex", dump.group(1), "vex-1.0-cygwin"], args)
        self.assertEqual(int(args[6]), os.path.getsize(EXE))
        return p.log, dump.group(1), dumped, args

    def test_a_script_error_writes_the_dump_and_starts_the_reporter(self):
        log, _, dumped, args = self.crash('''
function game_loop(ms)
  print("frame " .. frame_count)
  if frame_count == 3 then error("the game broke here") end
end
''')
        self.assertIn("the game broke here", log)
        self.assertIn("the game broke here", dumped)
        self.assertEqual(args[4], "quarn/core.cpp")

    def test_a_fault_ends_on_the_crash_road_with_a_named_stack(self):
        # A write through a null pointer from the script (LuaJIT's FFI): a fault outside the host's
        # own code, which reaches the unhandled-exception filter.
        game = self.make_game(files={"data/wrap.lua": PRELUDE + '''
local ffi = require("ffi")
function game_loop(ms)
  print("frame " .. frame_count)
  if frame_count == 3 then ffi.cast("int*", 0)[0] = 1 end
end
'''})
        p = self.run_host(game, ["--noreport"])
        rc = p.wait(60)
        self.assertEqual(rc, 1, p.log)
        self.assertRegex(p.log, r"Error at quarn/win32/os\.cpp:\d+ - 0\n")
        self.assertIn("End of stack", p.log)
        # The native trace names the host's own functions from its symbol table.
        self.assertRegex(p.log, r"  [0-9a-f]{8,} - RunHost\(")
        self.assertNotRegex(p.log, r"register_frame_ctor")
        self.assertNotIn("Error in crash handling", p.log)

    def test_every_kind_of_fault_ends_with_dump_and_reporter(self):
        helper = self.cross_built("fault_helper.dll", "fault_helper.c", "-shared")
        cases = [
            ("abort", 'ffi.C.abort()'),
            ("fault on another thread", 'ffi.load(HELPER).vex_fault_on_thread()'),
            ("stack overflow", 'ffi.load(HELPER).vex_overflow_stack()'),
        ]
        for name, statement in cases:
            with self.subTest(name):
                _, _, _, args = self.crash('''
local ffi = require("ffi")
ffi.cdef("void abort(void); void vex_fault_on_thread(void); int vex_overflow_stack(void);")
HELPER = [[%s]]
function game_loop(ms)
  print("frame " .. frame_count)
  if frame_count == 3 then %s end
end
''' % (windows_path(helper), statement))
                self.assertEqual(args[4], "quarn/win32/os.cpp")

    def test_a_screenshot_file_holds_the_frame(self):
        game = self.make_game(files={"data/wrap.lua": PRELUDE + '''
function render() gl.ClearColor(0.2, 0.6, 1.0, 1) gl.Clear("COLOR_BUFFER_BIT") return false end
function game_loop(ms)
  if frame_count == 5 then print("asked: " .. tostring(ScreenshotTo("shot é.png"))) end
end
'''})
        p = self.run_host(game)
        p.wait_for("asked: true", timeout=120)
        path = os.path.join(game, "shot é.png")
        wait_until(lambda: os.path.exists(path), 30, "the screenshot file")
        width, height, rows = read_png(path)
        self.assertEqual((width, height), (1024, 768))
        pixel = rows[400][500][:3]
        for got, want in zip(pixel, (51, 153, 255)):
            self.assertAlmostEqual(got, want, delta=2, msg=str(pixel))
        # Written beside and moved into place: no temporary file is left.
        self.assertEqual([n for n in os.listdir(game) if n.endswith(".tmp")], [])
        p.request_quit()
        self.assertEqual(p.wait(30), 0, p.log)

    def test_devices_and_folders_are_refused_as_files_are_on_linux(self):
        # Windows' device names open anywhere; like a FIFO on Linux they are no script, nor is a
        # named pipe with a server listening (the game is its own server, through the FFI).
        game = self.make_game(files={"data/wrap.lua": PRELUDE + '''
local ffi = require("ffi")
ffi.cdef("void* CreateNamedPipeA(const char*, unsigned, unsigned, unsigned, unsigned, unsigned, unsigned, void*);")
function game_loop(ms)
  if frame_count == 2 then
    local pipe = [[\\\\.\\pipe\\vexpipe]]
    local server = ffi.C.CreateNamedPipeA(pipe, 3, 0, 1, 4096, 4096, 0, nil)
    print("pipe server " .. tostring(server ~= ffi.cast("void*", -1)))
    print("pipe: " .. tostring(select(2, loadfile(pipe))))
    print("dofile: " .. tostring(select(2, pcall(dofile, "NUL"))))
    print("loadfile: " .. tostring(select(2, loadfile("CON"))))
    print("folder: " .. tostring(select(2, loadfile("data"))))
    TriggerExit()
  end
end
'''})
        p = self.run_host(game)
        self.assertEqual(p.wait(60), 0, p.log)
        self.assertIn("dofile: cannot open NUL: not a regular file", p.log)
        self.assertIn("loadfile: cannot open CON: not a regular file", p.log)
        self.assertIn("pipe server true", p.log)
        self.assertIn("pipe: cannot open \\\\.\\pipe\\vexpipe: not a regular file", p.log)
        self.assertRegex(p.log, r"folder: cannot read data: ")

    def test_keys_reach_the_game_and_closing_the_window_ends_it(self):
        game = self.make_game(files={"data/wrap.lua": PRELUDE + '''
function UI_Key(name, char, kind) print("key " .. name .. " " .. kind) end
function game_loop(ms) if frame_count == 2 then print("running") end end
'''})
        p = self.run_host(game)
        p.wait_for("running", timeout=120)
        window = p.window_id()
        p.xdotool("windowfocus", "--sync", window)
        p.xdotool("key", "--window", window, "Left")
        p.wait_for("key arrow_left press", timeout=30)
        p.xdotool("type", "--window", window, "q")
        p.wait_for("key q press", timeout=30)
        p.close_window()
        self.assertEqual(p.wait(30), 0, p.log)

    def test_logging_off_ends_the_game_as_sigterm_does(self):
        # Wine's end of session asks every top-level window, as Windows does at logoff.
        game = self.make_game(files={"data/wrap.lua": PRELUDE + '''
function fuckshit() print("handing over the state") return "" end
function game_loop(ms) if frame_count == 2 then print("running") end end
'''})
        p = self.run_host(game)
        p.wait_for("running", timeout=120)
        subprocess.run(["wineboot", "--end-session"], env=self.wine_env(), timeout=120)
        self.assertEqual(p.wait(60), 0, p.log)
        self.assertIn("Signal 15: closing the scripts and the window", p.log)
        self.assertIn("handing over the state", p.log)

    def test_saving_a_script_restarts_the_game_with_watch(self):
        script = PRELUDE + '''
function game_loop(ms) if frame_count == 2 then print("version %d") end end
'''
        game = self.make_game(files={"data/wrap.lua": script % 1})
        p = self.run_host(game, ["--watch"])
        p.wait_for("version 1", timeout=120)
        with open(os.path.join(game, "data", "wrap.lua"), "w") as f:
            f.write(script % 2)
        p.wait_for("Saved data/wrap.lua: restarting the scripts", timeout=30)
        p.wait_for("version 2", timeout=30)
        p.request_quit()
        self.assertEqual(p.wait(30), 0, p.log)

    def test_a_save_under_a_utf8_name_and_a_recording_that_replays(self):
        game = self.make_game(files={"data/wrap.lua": PRELUDE + '''
function game_loop(ms)
  if frame_count == 2 then
    local ok, why = Save_Write("slot \\195\\169.txt", "score " .. math.random(1000000))
    print("saved " .. tostring(ok) .. " " .. tostring(why))
    print("read [" .. tostring(Save_Read("slot \\195\\169.txt")) .. "] in [" .. GetSaveDirectory() .. "]")
    print("config [" .. GetConfigDirectory() .. "] desktop [" .. GetDesktopDirectory() .. "]")
  end
  if frame_count == 40 then TriggerExit() end
end
'''})
        p = self.run_host(game, ["--record=run é.replay"])
        self.assertEqual(p.wait(120), 0, p.log)
        self.assertIn("saved true nil", p.log)
        m = re.search(r"read \[(score \d+)\] in \[(.*?)\]", p.log)
        self.assertIsNotNone(m, p.log)
        save = os.path.join(self.unix_path(m.group(2)), "slot é.txt")
        with open(save) as f:
            self.assertEqual(m.group(1), f.read())
        self.assertGreater(os.path.getsize(os.path.join(game, "run é.replay")), 0)
        # The user's roaming application data and desktop folders, as the system names them.
        self.assertRegex(p.log, r"config \[C:/users/[^/]+/AppData/Roaming/VEX\./\] "
                                r"desktop \[C:/users/[^/]+/Desktop\]")
        # The replay draws the same number and writes nothing over the player's saves.
        os.unlink(save)
        r = self.run_host(game, ["--replay=run é.replay", "--replay-exit"])
        self.assertEqual(r.wait(120), 0, r.log)
        self.assertIn("read [%s]" % m.group(1), r.log)
        self.assertNotIn("diverged", r.log)
        self.assertFalse(os.path.exists(save))

    def test_a_sound_is_written_by_the_wave_writer(self):
        self.assertTrue(os.path.exists(os.path.join(DLL_DIR, "OpenAL32.dll")),
                        "the cross build made no OpenAL32.dll (scripts/build_windows.sh says why)")
        game = self.make_game(files={"data/wrap.lua": PRELUDE + '''
function game_loop(ms)
  if frame_count == 3 then PlaySound_Core("beep", 1) end
  if frame_count == 3000 then TriggerExit() end
end
'''})
        with wave.open(os.path.join(game, "data", "beep.wav"), "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(44100)
            w.writeframes(b"".join(struct.pack("<h", 12000 if (i // 50) % 2 else -12000) for i in range(22050)))
        out = os.path.join(game, "out.wav")
        with open(os.path.join(game, "alsoft.ini"), "w") as f:
            f.write("[general]\ndrivers = wave\n[wave]\nfile = %s\n" % windows_path(out))
        p = self.run_host(game, env={"ALSOFT_CONF": windows_path(os.path.join(game, "alsoft.ini")),
                                     "ALSOFT_DRIVERS": "wave"})
        self.assertEqual(p.wait(120), 0, p.log)
        rate, samples = read_output(out)
        # The beep's square wave (0.37 of full scale), not a file of silence.
        self.assertGreater(len(samples), rate // 4)
        self.assertGreater(max(abs(v) for v in samples), 0.1, "the wave file holds only silence")


class PackageUnderWineTest(WineTestCase):
    def test_the_packaged_demo_unzipped_under_spaces_and_accents_plays(self):
        out = os.path.join(self.root, "out dir é")
        r = subprocess.run([os.path.join(SOURCE_DIR, "scripts", "package.sh"), "--windows", "--name", "comet",
                            SOURCE_DIR, out], capture_output=True, text=True, timeout=600,
                           env=dict(os.environ, VEX_BINARY=EXE))
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        with zipfile.ZipFile(os.path.join(out, "comet.zip")) as z:
            names = z.namelist()
            target = os.path.join(self.root, "unpacked here ñ")
            z.extractall(target)
        self.assertIn("comet/comet.exe", names)
        self.assertIn("comet/data/wrap.lua", names)
        self.assertIn("comet/README.txt", names)
        dlls = sorted(n.split("/")[-1].lower() for n in names if n.lower().endswith(".dll"))
        self.assertIn("sdl2.dll", dlls)
        self.assertIn("lua51.dll", dlls)
        self.assertIn("openal32.dll", dlls)  # loaded when first called, so not in the import table
        for system in ("kernel32.dll", "opengl32.dll", "user32.dll", "msvcrt.dll"):
            self.assertNotIn(system, dlls)
        folder = os.path.join(target, "comet")
        # Only the package's own DLLs: none of the build's folders are on Wine's path.
        p = VexProcess(folder, self.x.display, [os.path.join(folder, "comet.exe"), "showcase"],
                       env={k: v for k, v in self.wine_env([]).items() if k.startswith("WINE") or k == "TMPDIR"},
                       program="wine")
        self.addCleanup(p.kill)
        self.assert_plays_showcase(p)


if __name__ == "__main__":
    unittest.main()
