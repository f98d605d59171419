"""The gl script table end to end: the fixture game "gl" checks a table of calls inside
render (results and error messages) and draws a row of primitives read back here."""
import os
import re
import unittest

import vexrun


class GlE2E(vexrun.VexTestCase):
    def start(self, fixture=None, files=None, args=()):
        game = self.make_game(fixture, files)
        return vexrun.VexProcess(game, self.x.display, args=args)

    def assertColor(self, image, x, y, want, name):
        got = image.pixel(x, y)
        self.assertTrue(all(abs(g - w) <= 8 for g, w in zip(got, want)),
                        "%s at (%d, %d): got %r, want %r" % (name, x, y, got, want))

    def test_call_table_and_drawn_pixels(self):
        proc = self.start("gl", args=["--noreport"])
        try:
            proc.wait_for(r"GLTEST DONE", timeout=60)
            image = proc.screenshot()
            proc.request_quit()
            rc = proc.wait(30)
        finally:
            proc.kill()
        log = proc.log
        self.assertEqual(0, rc, log)
        failures = re.findall(r"GLTEST FAIL .*", log)
        self.assertEqual([], failures)
        passed = re.findall(r"GLTEST ok (.*)", log)
        # Spot-check that the whole table ran, including the check on the frame after the flush.
        for name in ["GetError invalid enum", "Get MODELVIEW_MATRIX sixteen", "TexImage2D fill words",
                     "DrawArrays past the array", "UniformI later argument", "framebuffer status",
                     "collected handles live until the flush", "handles deleted after the flush"]:
            self.assertIn(name, [p.strip() for p in passed])
        self.assertGreaterEqual(len(passed), 60)
        self.assertIn("teximage 1/1 6408", log)
        self.assertIn("teximage 2/1 6408", log)
        self.assertRegex(log, r"quarn texid [1-9]\d*")

        for x, y, want, name in [(35, 35, (255, 0, 0), "scissored Clear"),
                                 (125, 35, (0, 255, 0), "Rect"),
                                 (225, 35, (0, 0, 255), "Begin/Vertex quad"),
                                 (325, 35, (255, 255, 0), "DrawArrays with the first frame's array"),
                                 (425, 35, (255, 0, 255), "shader with UniformF and UniformI"),
                                 (525, 35, (255, 255, 255), "Rect of two tables")]:
            self.assertColor(image, x, y, want, name)
        # Edges: the rectangles cover exactly their corners' span.
        self.assertColor(image, 100, 10, (0, 255, 0), "Rect corner")
        self.assertNotEqual((0, 255, 0), image.pixel(151, 35))

    def test_uncaught_gl_error_reaches_the_hosts_failure_road(self):
        code = vexrun.PRELUDE.replace("function render() return false end",
                                      "function render() gl.Enable(3042) end")
        proc = self.start(files={"data/wrap.lua": code}, args=["--noreport"])
        rc = proc.wait(30)
        self.assertEqual(1, rc, proc.log)
        self.assertIn("incorrect string argument to function 'gl.Enable'", proc.log)

    def test_shader_of_unknown_type_is_fatal_check(self):
        code = vexrun.PRELUDE + "\nfunction wrap_init(...) GlShader('GEOMETRY_SHADER') end\n"
        proc = self.start(files={"data/wrap.lua": code}, args=["--noreport"])
        rc = proc.wait(30)
        self.assertEqual(1, rc, proc.log)
        self.assertRegex(proc.log, r"Error at quarn/core_glutil\.cpp:\d+ - 0")


if __name__ == "__main__":
    unittest.main()
