"""Fatal start-up errors say what to do: what was looked for, where, and why it failed."""
import os
import unittest

from vexrun import PRELUDE, VexProcess, VexTestCase


class MessagesTest(VexTestCase):
    def run_game(self, files, remove=()):
        game = self.make_game(files=files)
        for rel in remove:
            os.remove(os.path.join(game, rel))
        p = VexProcess(game, self.x.display, ["--report=false"])
        return p, p.wait()

    def assert_lines(self, log, *pieces):
        pos = 0
        for piece in pieces:
            found = log.find(piece, pos)
            self.assertNotEqual(-1, found, "%r not found in order; log:\n%s" % (piece, log))
            pos = found + len(piece)

    def test_a_font_that_does_not_load_names_the_paths_and_the_reason(self):
        cases = [
            ({}, ["data/Sansation_Regular.ttf"],
             ["Font Sansation_Regular.ttf: no such file", "Font data/Sansation_Regular.ttf: no such file"]),
            ({"data/Sansation_Regular.ttf": b"not a font at all" * 10}, [],
             ["FreeType cannot read the font: error ", "Font Sansation_Regular.ttf: no such file",
              "Font data/Sansation_Regular.ttf: the file is there but does not load"]),
        ]
        for files, remove, lines in cases:
            with self.subTest(lines=lines[0]):
                files = dict(files, **{"data/wrap.lua": PRELUDE})
                p, rc = self.run_game(files, remove)
                self.assertEqual(1, rc, p.log)
                # The check line stays, after the explanation.
                self.assert_lines(p.log, *(lines + [" - font"]))

    def test_a_missing_generic_wrap_is_named(self):
        p, rc = self.run_game({"data/wrap.lua": "function wrap_init() end\n"})
        self.assertEqual(1, rc, p.log)
        self.assert_lines(p.log, " - 0", "attempt to call a nil value",
                          "generic_wrap is not defined: the bootstrap script (data/wrap.lua) must define")

    def test_with_no_bootstrap_the_games_error_comes_last(self):
        p, rc = self.run_game({"data/wrap.lua": PRELUDE + "x = = 1\n"})
        self.assertEqual(1, rc, p.log)
        self.assert_lines(p.log, "data/wrap.lua:", " - 0", "cannot open quarn/wrap.lua",
                          "No bootstrap ran: the fallback quarn/wrap.lua failed too (above); the game's "
                          "data/wrap.lua failed with: data/wrap.lua:%d: unexpected symbol near '='"
                          % (PRELUDE.count("\n") + 1), "End of stack")
        self.assertNotIn("generic_wrap is not defined", p.log)


if __name__ == "__main__":
    unittest.main()
