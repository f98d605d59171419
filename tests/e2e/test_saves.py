"""Save files of a game: their directory per game, whole-file writes, reads, lists and removal,
names that are refused with a script error, and a disk that fills up during a write."""
import os
import shutil
import subprocess

from vexrun import PRELUDE, VEX, VexProcess, VexTestCase


def save_game(body):
    """A game whose wrap_init runs `body` and then ends the host."""
    return PRELUDE + "function wrap_init()\n" + body + "\nTriggerExit()\nend\n"


class SavesE2E(VexTestCase):
    def run_game(self, body, files=None, program=None, args=()):
        files = dict(files or {})
        files["data/wrap.lua"] = save_game(body)
        game = self.make_game(files=files)
        p = VexProcess(game, self.x.display, args=args, program=program)
        rc = p.wait(60)
        self.assertEqual(0, rc, p.log)
        return game, p

    def data_home(self, p):
        return p.env["XDG_DATA_HOME"]

    def test_write_read_list_remove(self):
        game, p = self.run_game(r'''
          print("dir=" .. GetSaveDirectory())
          print("w1", Save_Write("b.txt", "second"))
          print("w2", Save_Write("a.txt", "first"))
          print("w3", Save_Write("a.txt", "one\0two\n"))
          local text = Save_Read("a.txt")
          print("read", #text, text == "one\0two\n")
          print("missing", Save_Read("none.txt"))
          print("list=" .. table.concat(Save_List(), ","))
          print("rm1", Save_Remove("b.txt"))
          local ok, why = Save_Remove("b.txt")
          print("rm2", ok, why)
          print("list=" .. table.concat(Save_List(), ","))
          print("long", Save_Write(string.rep("n", 200), "x"))
        ''')
        log = p.log
        expected_dir = os.path.join(self.data_home(p), "VEX.", os.path.basename(game)) + "/"
        self.assertIn("dir=" + expected_dir + "\n", log)
        for line in ("w1\ttrue", "w2\ttrue", "w3\ttrue", "read\t8\ttrue", "missing\tnil",
                     "list=a.txt,b.txt\n", "rm1\ttrue", "rm2\tfalse\tcannot remove: No such file or directory",
                     "list=a.txt\n", "long\ttrue"):
            self.assertIn(line, log)
        with open(expected_dir + "a.txt", "rb") as f:
            self.assertEqual(b"one\0two\n", f.read())
        # Nothing but the saves is left behind: no temporary files.
        self.assertEqual(sorted(["a.txt", "n" * 200]), sorted(os.listdir(expected_dir)))

    def test_each_game_has_its_own_directory(self):
        cases = [
            # (settings, expected directory below the data home)
            ("game_id=Star Run!\n", "VEX./Star_Run_"),
            ("game_id=..\n", "VEX./_."),
            ("config_name=Packed-Game\n", "Packed-Game"),
            ("config_name=Packed-Game\ngame_id=other\n", "Packed-Game"),
        ]
        for settings, expected in cases:
            with self.subTest(settings=settings):
                _, p = self.run_game('print("dir=" .. GetSaveDirectory()) print(Save_Write("s", "x"))',
                                     files={"quarn/settings": settings})
                self.assertIn("dir=" + os.path.join(self.data_home(p), expected) + "/\n", p.log)
                self.assertTrue(os.path.isfile(os.path.join(self.data_home(p), expected, "s")), p.log)

    def test_bad_names_are_script_errors(self):
        _, p = self.run_game(r'''
          local bad = {"..", ".", ".hidden", "", "/etc/passwd", "a/b", "a\\b", "a\0b", string.rep("x", 201)}
          for i, name in ipairs(bad) do
            for _, call in ipairs({
                function() return Save_Write(name, "x") end, function() return Save_Read(name) end,
                function() return Save_Remove(name) end}) do
              local ok, err = pcall(call)
              print("case " .. i .. " " .. tostring(ok) .. " " .. tostring(err):gsub("\n.*", ""))
            end
          end
          print("list=" .. table.concat(Save_List(), ","))
          print("still running")
        ''')
        log = p.log
        for i in range(1, 10):
            self.assertEqual(3, log.count("case %d false " % i), log)
        self.assertEqual(27, log.count("bad save name"), log)
        for reason in ("starts with a dot", "is empty", "path separator", "NUL byte", "longer than 200 bytes"):
            self.assertIn(reason, log)
        self.assertIn("list=\n", log)
        self.assertIn("still running", log)
        # None of them reached the file system.
        self.assertFalse(os.path.exists(os.path.join(self.data_home(p), "VEX.")))

    def test_full_disk_keeps_the_old_file(self):
        # The data home is a tiny file system of its own, mounted in a private mount namespace.
        unshare = ["unshare", "-m"] if os.geteuid() == 0 else ["unshare", "-rm"]
        if shutil.which("unshare") is None or subprocess.run(
                unshare + ["sh", "-c", "mount -t tmpfs -o size=64k vexprobe /mnt"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("cannot mount a tmpfs in a private mount namespace here")
        script = 'mkdir -p "$XDG_DATA_HOME" && mount -t tmpfs -o size=64k vexfull "$XDG_DATA_HOME" && exec "$@"'
        game, p = self.run_game(r'''
          print("old", Save_Write("s.txt", "old text"))
          local ok, why = Save_Write("s.txt", string.rep("x", 200000))
          print("big", ok, why)
          print("after=" .. Save_Read("s.txt"))
          print("list=" .. table.concat(Save_List(), ","))
          local names = {}
          for name in io.popen("ls -A '" .. GetSaveDirectory() .. "'"):lines() do names[#names + 1] = name end
          print("files=" .. table.concat(names, ","))
        ''', program=unshare[0], args=unshare[1:] + ["sh", "-c", script, "sh", VEX])
        log = p.log
        self.assertIn("old\ttrue", log)
        self.assertIn("big\tfalse\tcannot write: No space left on device", log)
        self.assertIn("after=old text\n", log)
        self.assertIn("list=s.txt\n", log)
        self.assertIn("files=s.txt\n", log)  # the temporary file went too


if __name__ == "__main__":
    import unittest
    unittest.main()
