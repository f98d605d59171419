"""The shipped fallback bootstrap, quarn/wrap.lua of the source tree itself (not a copy), run by
the host when a game's data/wrap.lua is missing or fails: it keeps the host alive with the test
pattern, survives a restart and a close."""
import os
import re
import subprocess
import unittest

import vexrun

SHIPPED = os.path.join(vexrun.SOURCE_DIR, "quarn", "wrap.lua")
FALLBACK_LINE = "fallback bootstrap: data/wrap.lua could not be run"
RED, WHITE, BLACK = (255, 0, 0), (255, 255, 255), (0, 0, 0)


class FallbackBootstrapE2E(vexrun.VexTestCase):
    def start(self, data_wrap=None):
        files = {"data/wrap.lua": data_wrap} if data_wrap is not None else {}
        game = self.make_game(files=files)
        os.makedirs(os.path.join(game, "quarn"))
        os.symlink(SHIPPED, os.path.join(game, "quarn", "wrap.lua"))
        p = vexrun.VexProcess(game, self.x.display, args=["--report=false"])
        self.addCleanup(p.kill)
        return p

    def assert_test_pattern(self, p):
        # Several frames are drawn before the pattern is looked at.
        def pattern():
            img = p.screenshot()
            return [img.pixel(x, y) for x, y in [(257, 282), (308, 282), (256, 282), (10, 10)]]
        p.wait_until(lambda: pattern() == [RED, WHITE, BLACK, BLACK], what="the test pattern")
        self.assertEqual(pattern(), [RED, WHITE, BLACK, BLACK], p.log)

    def test_missing_or_failing_data_bootstrap_runs_the_shipped_one(self):
        cases = [
            (None, []),  # no data/wrap.lua at all
            ("this is not lua (\n", ["data/wrap.lua:1:"]),
            ('error("stops half way")\n', ["stops half way"]),
        ]
        for data_wrap, before in cases:
            with self.subTest(data_wrap=data_wrap):
                p = self.start(data_wrap)
                p.wait_for(FALLBACK_LINE)
                self.assert_test_pattern(p)
                self.assertIsNone(p.proc.poll(), p.log)  # still running its frames
                p.close_window()
                self.assertEqual(p.wait(), 0, p.log)
                log = p.log
                pos = 0
                for piece in before + [FALLBACK_LINE, "lua closing", "lua closed", "exiting"]:
                    pos = log.find(piece, pos)
                    self.assertNotEqual(pos, -1, "%r not in order; log:\n%s" % (piece, log))
                self.assertEqual(log.count(FALLBACK_LINE), 1, log)
                self.assertNotIn("Error at", log)

    def test_keys_and_restart_under_the_shipped_bootstrap(self):
        p = self.start()
        p.wait_for(FALLBACK_LINE)
        wid = p.window_id()
        xd = lambda *a: subprocess.run(["xdotool"] + list(a), env=p.env, check=True)
        xd("windowfocus", "--sync", wid)
        xd("mousemove", "--window", wid, "500", "400")
        xd("key", "a", "Return", "space")  # UI_Key takes them silently
        xd("click", "1")
        xd("key", "F12")  # its state hand-over: nothing saved, nothing restored, started again
        p.wait_count(re.escape(FALLBACK_LINE), 2)
        self.assert_test_pattern(p)
        p.close_window()
        self.assertEqual(p.wait(), 0, p.log)
        self.assertEqual(p.log.count(FALLBACK_LINE), 2, p.log)
        self.assertNotIn("Error at", p.log)
        self.assertIn("exiting", p.log)


if __name__ == "__main__":
    unittest.main()
