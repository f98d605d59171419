"""Files the host reads, and file names from scripts: a FIFO, a directory, /dev/zero or a socket
where a picture, a sound, the font or the settings file is looked for is a missing file (the host
never waits on one), and a name with a NUL byte in it names no file. Scripts load only regular
files too, with the script runtime's own messages where it would give one."""
import os
import socket
import struct
import wave

from vexrun import PRELUDE, VexProcess, VexTestCase, png_rgba


def wav_bytes(path, frames=2205):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(22050)
        w.writeframes(struct.pack("<%dh" % frames, *([3000, -3000] * (frames // 2) + [0] * (frames % 2))))


def make_special(path, kind):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if kind == "fifo":
        os.mkfifo(path)
    elif kind == "dir":
        os.mkdir(path)
    elif kind == "zero":
        os.symlink("/dev/zero", path)
    elif kind == "socket":
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.bind(path)
        s.close()  # the socket file stays


SPECIAL_GAME = PRELUDE + r'''
function wrap_init()
  for _, name in ipairs({"fifo", "dir", "zero", "socket", "missing", "gem"}) do
    print("texture " .. name .. " " .. (Texture(name) and "loaded" or "nil"))
  end
  -- tone.caf is a FIFO and tone.ogg a directory: the sound comes from tone.wav.
  ControlSound_Core("tone", 1, false)
  print("sound asked")
end
function game_loop()
  if frame_count == 3 then
    print("still running")
    TriggerExit()
  end
end
'''


NUL_GAME = PRELUDE + r'''
function wrap_init()
  print("texture", Texture("gem.png\0junk"), Texture("gem") ~= nil)
  print("a\0b", "c\0")
  print("play", pcall(PlaySound_Core, "tone.wav\0x", 1))
  print("control", pcall(ControlSound_Core, "tone\0", 1, false))
end
function game_loop()
  if frame_count == 2 then print("shots", ScreenshotTo("nul.png\0.txt"), ScreenshotTo("shot.png")) end
  if frame_count == 4 then TriggerExit() end
end
'''


class SpecialFilesTest(VexTestCase):
    def test_special_files_are_missing_files_and_the_host_goes_on(self):
        game = self.make_game(files={"data/wrap.lua": SPECIAL_GAME,
                                     "data/gem.png": png_rgba(2, 2, lambda x, y: (9, 9, 9, 255))})
        data = os.path.join(game, "data")
        for kind in ("fifo", "dir", "zero", "socket"):
            make_special(os.path.join(data, kind + ".png"), kind)
        make_special(os.path.join(data, "tone.caf"), "fifo")
        make_special(os.path.join(data, "tone.ogg"), "dir")
        wav_bytes(os.path.join(data, "tone.wav"))
        # The font is looked for in the working directory first, then in data/; the settings
        # file is read before the window opens.
        make_special(os.path.join(game, "Sansation_Regular.ttf"), "fifo")
        make_special(os.path.join(game, "quarn", "settings"), "fifo")
        p = VexProcess(game, self.x.display)
        self.assertEqual(p.wait(), 0, p.log)
        log = p.log
        for kind in ("fifo", "dir", "zero", "socket", "missing"):
            self.assertIn("texture %s nil\n" % kind, log)
        self.assertIn("texture gem loaded\n", log)
        self.assertIn("sound asked", log)
        self.assertNotIn("Cannot find sound effect", log)
        self.assertIn("still running", log)


SCRIPTS_GAME = PRELUDE + r'''
function wrap_init()
  print("loadfile adir", select(2, loadfile("data/adir")))
  print("dofile adir", select(2, pcall(dofile, "data/adir")))
  print("loadfile fifo", select(2, loadfile("data/fifo.lua")))
  -- data/cf.so is a FIFO on the C library search path ("./?.so").
  local ok, e = pcall(require, "data.cf")
  print("require cf", ok, e:find("no file './data/cf.so'", 1, true) ~= nil)
  local ok2, e2 = pcall(require, "data.mod\0junk")
  print("require nul", ok2, e2:match("module name holds a NUL byte"), runs)
  print("require mod", require("data.mod"), runs)
end
function game_loop()
  if frame_count == 2 then TriggerExit() end
end
'''


class ScriptFilesTest(VexTestCase):
    def test_scripts_load_only_regular_files_with_the_runtimes_messages(self):
        game = self.make_game(files={"data/wrap.lua": SCRIPTS_GAME,
                                     "data/mod.lua": "runs = (runs or 0) + 1 return 'mod'\n"})
        data = os.path.join(game, "data")
        make_special(os.path.join(data, "adir"), "dir")
        make_special(os.path.join(data, "fifo.lua"), "fifo")
        make_special(os.path.join(data, "cf.so"), "fifo")
        p = VexProcess(game, self.x.display)
        self.assertEqual(p.wait(), 0, p.log)
        log = p.log
        self.assertIn("] loadfile adir\tcannot read data/adir: Is a directory\n", log)
        self.assertIn("] dofile adir\tcannot read data/adir: Is a directory\n", log)
        self.assertIn("] loadfile fifo\tcannot open data/fifo.lua: not a regular file\n", log)
        self.assertIn("] require cf\tfalse\ttrue\n", log)
        self.assertIn("] require nul\tfalse\tmodule name holds a NUL byte\tnil\n", log)
        self.assertIn("] require mod\tmod\t1\n", log)


class NulNamesTest(VexTestCase):
    def test_names_with_nul_bytes_name_no_file_and_print_shows_them(self):
        game = self.make_game(files={"data/wrap.lua": NUL_GAME,
                                     "data/gem.png": png_rgba(2, 2, lambda x, y: (9, 9, 9, 255))})
        wav_bytes(os.path.join(game, "data", "tone.wav"))
        p = VexProcess(game, self.x.display)
        self.assertEqual(p.wait(), 0, p.log)
        log = p.log
        # Not gem.png, the name up to the NUL.
        self.assertIn("] texture\tnil\ttrue\n", log)
        # Every argument, the NUL bytes shown as \0.
        self.assertIn("] a\\0b\tc\\0\n", log)
        # A sound name with a NUL byte is a script error the script can catch, not a missing sound.
        self.assertRegex(log, r"\] play\tfalse\t[^\n]*PlaySound_Core: the sound name holds a NUL byte\n")
        self.assertRegex(log, r"\] control\tfalse\t[^\n]*ControlSound_Core: the sound name holds a NUL byte\n")
        self.assertNotIn("Cannot find sound effect", log)
        self.assertIn("] shots\tfalse\ttrue\n", log)
        self.assertFalse(os.path.exists(os.path.join(game, "nul.png")))
        self.assertTrue(os.path.exists(os.path.join(game, "shot.png")))
