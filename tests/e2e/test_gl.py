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
                     "DrawArrays past the array", "ArrayElement after Enable VERTEX_ARRAY",
                     "ArrayElement after the list", "ArrayElement after a list inside Begin reads nothing", "UniformI later argument", "framebuffer status",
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
                                 (525, 35, (255, 255, 255), "Rect of two tables"),
                                 (625, 35, (0, 255, 255), "vertex buffer placed by a matrix uniform")]:
            self.assertColor(image, x, y, want, name)
        # Edges: the rectangles cover exactly their corners' span.
        self.assertColor(image, 100, 10, (0, 255, 0), "Rect corner")
        self.assertNotEqual((0, 255, 0), image.pixel(151, 35))
        self.assertColor(image, 601, 11, (0, 255, 255), "matrix square corner")
        self.assertNotEqual((0, 255, 255), image.pixel(652, 35))
        self.assertNotEqual((0, 255, 255), image.pixel(625, 62))
        for name in ["DrawArrays past the buffer", "DrawArrays past the buffer at an offset",
                     "DrawArrays past the table", "TexSubImage2D", "UniformMatrix4 short table",
                     "table arrays with buffers bound", "client vertex array with a buffer bound",
                     "GetString SHADING_LANGUAGE_VERSION"]:
            self.assertIn(name, [p.strip() for p in passed])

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

    def test_window_closed_gl_calls_have_no_effect_and_state_is_handed_over(self):
        # After the window closes the rest of that pass and the state hand-over at shutdown
        # still run scripts, without a GL context. First uses of extension functions there
        # ended the process inside the extension loader (134) and lost the state.
        code = vexrun.PRELUDE + r"""
local closed = false
function game_loop(ms)
  if gl.GetError() == nil and not closed then  -- gl answers nothing: no context any more
    closed = true
    local shader = GlShader("VERTEX_SHADER")
    gl.BindRenderbuffer("RENDERBUFFER", shader:get())
    local results = select("#", gl.CheckFramebufferStatus("FRAMEBUFFER")) + select("#", gl.Get("VIEWPORT"))
    local ok, e = pcall(gl.UseProgram, "x")
    print("AFTER CLOSE " .. shader:get() .. " " .. results .. " " .. tostring(e))
    shader = nil
    collectgarbage("collect")
  end
end
function render() gl.Clear("COLOR_BUFFER_BIT") print("drawn") end
function fuckshit()
  gl.UseProgram(0)
  gl.Clear("COLOR_BUFFER_BIT")
  local program = GlProgram()
  print("SAVING " .. program:get() .. " " .. select("#", gl.GetError()))
  return "saved state"
end
"""
        game = self.make_game(files={"data/wrap.lua": code})
        proc = vexrun.VexProcess(game, self.x.display, args=["--noreport"])
        try:
            proc.wait_for("drawn", timeout=30)
            proc.close_window()
            rc = proc.wait(30)
        finally:
            proc.kill()
        self.assertEqual(0, rc, proc.log)
        self.assertIn("AFTER CLOSE 0 0 ", proc.log)
        self.assertIn("incorrect argument to function 'gl.UseProgram'", proc.log)
        m = re.search(r"SAVING (\d+) (\d+)", proc.log)
        self.assertIsNotNone(m, proc.log)
        self.assertEqual(("0", "0"), m.groups())
        self.assertLess(proc.log.index("SAVING"), proc.log.index("lua closed"))
        self.assertIn("exiting", proc.log)

    def test_texture_name_deleted_by_script_is_not_deleted_again_by_its_handle(self):
        # The driver is asked to hand out deleted names again, as drivers may, so the name
        # a GlTexture held can belong to a new texture by the time the handle is collected.
        code = vexrun.PRELUDE + r"""
local frame, owned, name, again = 0, nil, nil, nil
function render()
  frame = frame + 1
  if frame == 1 then
    owned = GlTexture()
    name = owned:get()
    gl.DeleteTextures({name})
    again = gl.GenTextures(1)[1]
    gl.BindTexture("TEXTURE_2D", again)
    gl.BindTexture("TEXTURE_2D", 0)
    owned = nil
    collectgarbage("collect")
    collectgarbage("collect")
  elseif frame == 3 then
    print("NAMES " .. name .. " " .. again .. " " .. tostring(gl.IsTexture(again)))
  end
end
"""
        game = self.make_game(files={"data/wrap.lua": code})
        proc = vexrun.VexProcess(game, self.x.display, args=["--noreport"],
                                 env={"force_gl_names_reuse": "true"})
        try:
            m = proc.wait_for(r"NAMES (\d+) (\d+) (\w+)", timeout=30)
            proc.request_quit()
            rc = proc.wait(30)
        finally:
            proc.kill()
        self.assertEqual(0, rc, proc.log)
        self.assertEqual(m.group(1), m.group(2), "the driver did not reuse the name: nothing tested")
        self.assertEqual("true", m.group(3), "the new texture was deleted through the old handle")

    def test_pixel_store_spans_cost_only_the_image(self):
        # Skip and row-length settings of 2^24 and 2^30 made the binding allocate and clear
        # the whole skipped span (a 43 s stall, 4 GB) before OpenGL read one pixel.
        code = vexrun.PRELUDE + r"""
local function peak_kb()
  local f = io.open("/proc/self/status", "r")
  local text = f:read("*a")
  f:close()
  return tonumber(text:match("VmHWM:%s*(%d+)"))
end
local function show(t) local o = {} for i = 1, #t do o[i] = string.format("%.4f", t[i]) end return table.concat(o, ",") end
local done = false
function render()
  if done then return end
  done = true
  local before = peak_kb()
  gl.PixelStore("UNPACK_SKIP_ROWS", 16777216)
  gl.Bitmap(0, 0, 0, 0, {{255}})
  print("SPAN 2^24 done")
  gl.PixelStore("UNPACK_SKIP_ROWS", 1073741824)
  gl.PixelStore("UNPACK_SKIP_PIXELS", 1073741824)
  gl.PixelStore("UNPACK_ROW_LENGTH", 1073741824)
  gl.Bitmap(0, 0, 0, 0, {{255}})
  gl.DrawPixels(1, 1, "RGBA", {1, 1, 1, 1})
  gl.TexImage2D("PROXY_TEXTURE_2D", 0, "RGBA", 1, 1, 0, "RGBA", "")
  local kept = {gl.Get("UNPACK_SKIP_ROWS"), gl.Get("UNPACK_SKIP_PIXELS"), gl.Get("UNPACK_ROW_LENGTH")}
  gl.PixelStore("UNPACK_SKIP_ROWS", 0)
  gl.PixelStore("UNPACK_SKIP_PIXELS", 0)
  gl.PixelStore("UNPACK_ROW_LENGTH", 0)
  local names = gl.GenTextures(1)
  gl.BindTexture("TEXTURE_2D", names[1])
  -- The generated fill read from where the modes say: row length 2, one pixel skipped,
  -- so the texture's first pixel is the fill's second word and its second lies past it.
  gl.PixelStore("UNPACK_ROW_LENGTH", 2)
  gl.PixelStore("UNPACK_SKIP_PIXELS", 1)
  gl.TexImage2D("TEXTURE_2D", 0, "RGBA", 2, 1, 0, "RGBA", "")
  gl.PixelStore("UNPACK_ROW_LENGTH", 0)
  gl.PixelStore("UNPACK_SKIP_PIXELS", 0)
  local plain = gl.GetTexImage("TEXTURE_2D", 0, "RGBA")
  gl.PixelStore("PACK_SKIP_PIXELS", 1)
  local shifted = gl.GetTexImage("TEXTURE_2D", 0, "RGBA")
  gl.PixelStore("PACK_SKIP_PIXELS", 0)
  gl.PixelStore("PACK_SKIP_ROWS", 1073741824)
  gl.PixelStore("PACK_ROW_LENGTH", 1073741824)
  local far = gl.GetTexImage("TEXTURE_2D", 0, "RGBA")
  gl.ReadPixels(0, 0, 2, 2, "RGBA", {})
  gl.PixelStore("PACK_SKIP_ROWS", 0)
  gl.PixelStore("PACK_ROW_LENGTH", 0)
  gl.BindTexture("TEXTURE_2D", 0)
  gl.DeleteTextures(names)
  local ok, e = pcall(gl.DrawPixels, 65536, 65536, "RGBA", {})
  print("KEPT " .. table.concat(kept, ","))
  print("PLAIN " .. show(plain))
  print("SHIFTED " .. show(shifted))
  print("FAR " .. show(far))
  print("REFUSED " .. tostring(ok) .. " " .. tostring(e))
  print("PEAK GROWTH KB " .. (peak_kb() - before))
  print("ERROR " .. gl.GetError())
end
"""
        game = self.make_game(files={"data/wrap.lua": code})
        proc = vexrun.VexProcess(game, self.x.display, args=["--noreport"])
        try:
            proc.wait_for("SPAN 2\\^24 done", timeout=30)
            proc.wait_for("ERROR ", timeout=30)
            proc.request_quit()
            rc = proc.wait(30)
        finally:
            proc.kill()
        log = proc.log
        self.assertEqual(0, rc, log)
        self.assertIn("KEPT 1073741824,1073741824,1073741824", log)
        b = lambda v: "%.4f" % (v / 255.0)
        z = "0.0000"
        # The proxy upload before it moved the fill counter on by 50: words 0x800000B2 + 256 i.
        self.assertIn("PLAIN " + ",".join([b(0xB2), b(1), z, b(0x80), z, z, z, z]), log)
        self.assertIn("SHIFTED " + ",".join([z, z, z, z, b(0xB2), b(1), z, b(0x80)]), log)
        self.assertIn("FAR " + ",".join([z] * 8), log)
        self.assertRegex(log, r"REFUSED false .*incorrect argument to function 'gl.DrawPixels'")
        growth = int(re.search(r"PEAK GROWTH KB (-?\d+)", log).group(1))
        self.assertLess(growth, 100 * 1024, log)
        self.assertIn("ERROR NO_ERROR", log)

    def test_library_drawing_is_unchanged_by_shader_state_a_script_leaves(self):
        # A unit left active, an array buffer left bound, a blend equation changed and attribute
        # array 0 left enabled from a buffer of one element: the library's sprites (over 64 of
        # them, drawn from arrays) and text must look as without them, and the script must find
        # its state as it left it. Each alone spoils the sprites when not set aside: they went to
        # unit 1, took the buffer for their arrays, were subtracted from the background, or took
        # their corners from attribute 0 (which stands in for the vertex array when enabled).
        game_code = vexrun.PRELUDE + vexrun.DRAW_2D + r"""
local dirty = DIRTY
local tile, label, tiny
local frame = 0
function render()
  frame = frame + 1
  setup_2d()
  gl.ClearColor(0.2, 0.4, 0.6, 1)
  gl.Clear("COLOR_BUFFER_BIT")
  if not tile then
    tile = Texture("tile")
    label = TextFrame_Make("Hand over")
    Text_SetColor(label, 1, 1, 0, 1)
    label:SetTextSize(0.06)
    label:UpdateSize(0, 0)
    place(label, 40, 300)
    tiny = gl.GenBuffers(1)[1]
    gl.BindBuffer("ARRAY_BUFFER", tiny)
    gl.BufferData("ARRAY_BUFFER", {0, 0}, "STATIC_DRAW")
    gl.BindBuffer("ARRAY_BUFFER", 0)
  end
  if dirty then
    gl.ActiveTexture("TEXTURE1")
    gl.BindBuffer("ARRAY_BUFFER", tiny)
    gl.VertexAttribPointer(0, 2, "FLOAT", false, 0, 0)
    gl.EnableVertexAttribArray(0)
    gl.BlendEquation("FUNC_REVERSE_SUBTRACT")
  end
  gl.Color(1, 1, 1, 1)
  for i = 0, 99 do tile:Draw(20 + (i % 20) * 20, 40 + math.floor(i / 20) * 20, 0, 2) end
  label:Render()
  if dirty and frame == 3 then
    local enabled = gl.Get("ACTIVE_TEXTURE") == 33985 and gl.Get("ARRAY_BUFFER_BINDING") == tiny and
                    gl.Get("BLEND_EQUATION_RGB") == 0x800B
    -- Attribute array 0 is enabled again when a draw of two elements is refused: its buffer
    -- holds one (and no other array is on without the vertex array).
    gl.DisableClientState("VERTEX_ARRAY")
    enabled = enabled and not pcall(gl.DrawArrays, "POINTS", 0, 2)
    gl.EnableClientState("VERTEX_ARRAY")
    print("STATE KEPT " .. tostring(enabled))
  end
  if dirty then
    gl.DisableVertexAttribArray(0)
    gl.BlendEquation("FUNC_ADD")
    gl.BindBuffer("ARRAY_BUFFER", 0)
    gl.ActiveTexture("TEXTURE0")
  end
  if frame == 3 then print("drawn") end
end
"""
        tile = vexrun.png_rgba(8, 8, lambda x, y: ((255, 0, 0, 255) if (x + y) % 2 else (0, 255, 0, 255)))
        shots = {}
        for dirty in ("0", "1"):
            code = game_code.replace("DIRTY", "true" if dirty == "1" else "false")
            game = self.make_game(files={"data/wrap.lua": code, "data/tile.png": tile})
            proc = vexrun.VexProcess(game, self.x.display)
            self.addCleanup(proc.kill)
            proc.wait_for("drawn", timeout=60)
            shots[dirty] = proc.still_screenshot()
            if dirty == "1":
                self.assertIn("STATE KEPT true", proc.log)
            proc.request_quit()
            self.assertEqual(0, proc.wait(30), proc.log)
        clean, dirty = shots["0"], shots["1"]
        background = clean.pixel(5, 5)
        self.assertNotEqual(background, clean.pixel(25, 45))  # sprites were drawn: else nothing is tested
        differ = [(x, y, clean.pixel(x, y), dirty.pixel(x, y)) for y in range(0, 400, 2) for x in range(0, 500, 2)
                  if clean.pixel(x, y) != dirty.pixel(x, y)]
        self.assertEqual([], differ[:10], "%d pixels differ" % len(differ))


if __name__ == "__main__":
    unittest.main()
