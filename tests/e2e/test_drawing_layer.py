"""The library's drawing layer seen from scripts, read back from the window: text frames keep
their place between the scripts' own gl drawing, text compiled into a script's display list
(at a size never drawn before) replays, sprites drawn turned, scaled and mirrored land where a
computed reference puts them, and sprites of different textures keep their order; the scripts'
own gl.Rect and Begin/End quads and triangles, recorded with the library's drawing, keep their
order and colours across tinted sprites, texture changes, a display list compiled between them
and calls that hand a Begin over to GL half-way."""
import math
import unittest

from test_crash import sanitized
from vexrun import DRAW_2D, PRELUDE, VexProcess, VexTestCase, png_rgba

SETUP = DRAW_2D + r'''
function rect(r, g, b, x1, y1, x2, y2)
  gl.Color(r, g, b, 1)
  gl.Begin("QUADS")
  gl.Vertex(x1, y1) gl.Vertex(x2, y1) gl.Vertex(x2, y2) gl.Vertex(x1, y2)
  gl.End()
end
function text_frame(text, size, x, y)
  local f = TextFrame_Make(text)
  Text_SetColor(f, 1, 1, 1, 1)
  f:SetTextSize(size)
  f:UpdateSize(0, 0)
  place(f, x, y)
  return f
end
'''

# A 8 x 8 picture in four quadrants: red top-left, green top-right, blue bottom-left, white
# bottom-right (all opaque); and two plain 4 x 4 pictures.
QUADRANTS = {(0, 0): (255, 0, 0), (1, 0): (0, 255, 0), (0, 1): (0, 0, 255), (1, 1): (255, 255, 255)}


def quadrant_png():
    return png_rgba(8, 8, lambda x, y: QUADRANTS[(x // 4, y // 4)] + (255,))


def plain_png(colour):
    return png_rgba(4, 4, lambda x, y: colour + (255,))


ORDER_GAME = PRELUDE + SETUP + r'''
local label, listed, direct, list
function render()
  setup_2d()
  if not label then label = text_frame("MMMM", 0.08, 100, 100) end
  -- red under the text, the text, then a blue bar across its lower half
  rect(1, 0, 0, 90, 90, 100 + label:GetWidth() + 10, 100 + label:GetHeight() + 10)
  label:Render()
  rect(0, 0, 1, 90, 100 + label:GetHeight() / 2, 100 + label:GetWidth() + 10, 100 + label:GetHeight() + 10)
  if not list then
    -- compiled once, with a text size that nothing has drawn yet
    list = gl.GenLists(1)
    gl.NewList(list, "COMPILE")
    listed = text_frame("WWWW", 0.11, 100, 300)
    listed:Render()
    gl.EndList()
    print(string.format("listed %d %d %d %d", listed:GetX(), listed:GetY(), listed:GetWidth(), listed:GetHeight()))
  end
  gl.CallList(list)
  -- the same text drawn directly, as the reference of what the list should show
  if not direct then direct = text_frame("WWWW", 0.11, 600, 300) end
  direct:Render()
  if frame_count == 3 then
    print(string.format("label %d %d %d %d", label:GetX(), label:GetY(), label:GetWidth(), label:GetHeight()))
    print("drawn")
  end
end
'''

SPRITE_GAME = PRELUDE + SETUP + r'''
local quad, red, blue
function wrap_init()
  quad, red, blue = Texture("quad"), Texture("red"), Texture("blue")
  print("not a texture: " .. select(2, pcall(quad.Draw, {}, 1, 2)))
  print("not a number: " .. select(2, pcall(quad.Draw, quad, "left", 2)))
end
function render()
  setup_2d()
  gl.Color(1, 1, 1, 1)
  quad:Draw(40, 40)                            -- as it is: 8 x 8 at (40, 40)
  quad:Draw(200, 200, 90, 4, 4, 4, 4)          -- 32 x 32 about its centre, a quarter turn
  quad:Draw(400, 200, 0, -4, 4, 4, 4)          -- mirrored left to right
  quad:Draw(600, 200, 30, 5, 3, 4, 4)          -- turned 30 degrees, stretched
  quad:DrawRegion(4, 0, 4, 4, 100, 400, 0, 3)  -- the green quadrant, 12 x 12
  gl.Color(1, 1, 0, 1)
  quad:Draw(200, 400, 0, 2)                    -- white tinted yellow (2 x 2 each)
  gl.Color(1, 1, 1, 1)
  -- different textures one over another: each must cover the one before
  for i = 0, 5 do
    local t = (i % 2 == 0) and red or blue
    t:Draw(600 + i * 8, 400, 0, 4)
  end
  if frame_count == 3 then print("drawn") end
end
'''

# Each step names a spot and the colour it must show; what is drawn later covers what came
# before. Coordinates are window pixels; every shape is axis-aligned and of one colour.
MIXED_GAME = PRELUDE + SETUP + r'''
local white, grey, list
function wrap_init()
  white, grey = Texture("white"), Texture("grey")
end
local function tri(x1, y1, x2, y2, x3, y3) gl.Vertex(x1, y1) gl.Vertex(x2, y2) gl.Vertex(x3, y3) end
function render()
  setup_2d()
  gl.Disable("BLEND")
  -- a red square, a green-tinted sprite over its corner, a blue rectangle over the sprite's
  gl.Color(1, 0, 0, 1)
  gl.Rect(20, 20, 60, 60)
  gl.Color(0, 1, 0, 1)
  white:Draw(40, 40, 0, 8)                       -- 32 x 32 at (40, 40)
  gl.Color(0, 0, 1, 1)
  gl.Rect(60, 60, 100, 100)
  -- another texture tinted yellow, then the first texture tinted magenta over it
  gl.Color(1, 1, 0, 1)
  grey:Draw(120, 20, 0, 8)                        -- grey 128 tinted yellow: (128, 128, 0)
  gl.Color(1, 0, 1, 1)
  white:Draw(136, 36, 0, 8)
  -- triangles: two make a cyan square; a third given in part draws nothing
  gl.Color(0, 1, 1, 1)
  gl.Begin("TRIANGLES")
  tri(200, 20, 240, 20, 240, 60)
  tri(200, 20, 240, 60, 200, 60)
  gl.Vertex(260, 20) gl.Vertex(300, 20)
  gl.End()
  -- one Begin of quads, a colour for each, with z given for the second; five vertices draw
  -- two quads' worth only if complete: the fifth is dropped
  gl.Begin("QUADS")
  gl.Color(1, 0.5, 0, 1)
  gl.Vertex(20, 120) gl.Vertex(60, 120) gl.Vertex(60, 160) gl.Vertex(20, 160)
  gl.Color(0.5, 0, 1, 1)
  gl.Vertex(70, 120, 0) gl.Vertex(110, 120, 0) gl.Vertex(110, 160, 0) gl.Vertex(70, 160, 0)
  gl.Vertex(300, 300)
  gl.End()
  -- a call the recording does not take, half-way through a quad: GL gets the quad as given
  gl.Color(1, 1, 1, 1)
  gl.Begin("QUADS")
  gl.Vertex(120, 120) gl.Vertex(160, 120)
  gl.Normal(0, 0, 1)
  gl.Vertex(160, 160) gl.Vertex(120, 160)
  gl.End()
  -- a display list compiled between rectangles: its colour is recorded, not set, until called
  gl.Color(0.5, 0.5, 0.5, 1)
  gl.Rect(200, 120, 240, 160)
  if not list then
    list = gl.GenLists(1)
    gl.NewList(list, "COMPILE")
    gl.Color(0, 1, 0, 1)
    gl.Rect(0, 0, 40, 40)
    gl.EndList()
  end
  gl.Rect(250, 120, 290, 160)                     -- still grey
  gl.PushMatrix()
  gl.Translate(300, 120, 0)
  gl.CallList(list)                               -- green at (300, 120)
  gl.PopMatrix()
  gl.Rect(350, 120, 390, 160)                     -- green: the list set the colour
  -- the colour the script set last is GL's, whatever was recorded
  gl.Color(0.25, 0.5, 0.75, 1)
  gl.Rect(400, 120, 440, 160)
  gl.Begin("QUADS")
  gl.Vertex(450, 120) gl.Vertex(490, 120) gl.Vertex(490, 160) gl.Vertex(450, 160)
  gl.Color(1, 1, 1, 0.5)
  gl.End()
  if frame_count == 3 then
    print(string.format("colour %.2f %.2f %.2f %.2f", gl.Get("CURRENT_COLOR")))
    print("drawn")
  end
end
'''

# 200,000 gl.Rect a frame for 60 frames, then the peak of the resident set.
MANY_RECTS_GAME = PRELUDE + DRAW_2D + r'''
function render()
  setup_2d()
  gl.Color(1, 1, 1, 1)
  local Rect = gl.Rect
  for i = 0, 199999 do
    local x = (i % 250) * 4
    Rect(x, 0, x + 3, 3)
  end
  if frame_count == 60 then
    local f = io.open("/proc/self/status")
    local status = f:read("*a")
    f:close()
    print("peak kB " .. status:match("VmHWM:%s*(%d+)"))
  end
end
'''

MIXED_SPOTS = [
    ("red square", (25, 25), (255, 0, 0)),
    ("sprite over the square", (45, 45), (0, 255, 0)),
    ("sprite beside the square", (70, 45), (0, 255, 0)),
    ("rectangle over the sprite", (65, 65), (0, 0, 255)),
    ("rectangle", (95, 95), (0, 0, 255)),
    ("yellow-tinted grey", (125, 25), (128, 128, 0)),
    ("magenta over it", (140, 40), (255, 0, 255)),
    ("magenta", (165, 65), (255, 0, 255)),
    ("first triangle", (235, 25), (0, 255, 255)),
    ("second triangle", (205, 55), (0, 255, 255)),
    ("triangle given in part", (290, 22), (0, 0, 0)),
    ("orange quad", (40, 140), (255, 128, 0)),
    ("violet quad with z", (90, 140), (128, 0, 255)),
    ("quad handed over half-way", (140, 140), (255, 255, 255)),
    ("grey before the list", (220, 140), (128, 128, 128)),
    ("grey after compiling", (270, 140), (128, 128, 128)),
    ("the list called", (320, 140), (0, 255, 0)),
    ("after the list", (370, 140), (0, 255, 0)),
    ("last colour, rectangle", (420, 140), (64, 128, 191)),
    ("last colour, quad", (470, 140), (64, 128, 191)),
    ("nothing", (300, 300), (0, 0, 0)),
]


def close(a, b, tolerance=8):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


class DrawingLayerTest(VexTestCase):
    def run_game(self, files):
        game = self.make_game(files=files)
        p = VexProcess(game, self.x.display)
        self.addCleanup(p.kill)
        p.wait_for("drawn", 60)
        return p, p.still_screenshot()

    def test_text_keeps_its_place_between_script_drawing_and_replays_from_a_display_list(self):
        p, shot = self.run_game({"data/wrap.lua": ORDER_GAME})
        x, y, w, h = (int(v) for v in p.wait_for(r"label (\d+) (\d+) (\d+) (\d+)").groups())
        upper = [shot.pixel(i, j) for j in range(y, y + h // 2 - 1) for i in range(x, x + w)]
        lower = [shot.pixel(i, j) for j in range(y + h // 2 + 1, y + h) for i in range(x, x + w)]
        # Above the bar the text is drawn over the red; below, the blue bar hides it.
        self.assertGreater(sum(1 for c in upper if close(c, (255, 255, 255), 30)), 20)
        self.assertGreater(sum(1 for c in upper if close(c, (255, 0, 0))), 20)
        self.assertEqual([c for c in lower if not close(c, (0, 0, 255))], [])
        # The listed text shows exactly what the same text drawn directly shows, 500 pixels
        # right (ink, not a filled box), and nothing around it.
        lx, ly, lw, lh = (int(v) for v in p.wait_for(r"listed (\d+) (\d+) (\d+) (\d+)").groups())
        inside = [shot.pixel(i, j) for j in range(ly, ly + lh) for i in range(lx, lx + lw)]
        differ = [(i, j, shot.pixel(i, j), shot.pixel(i + 500, j)) for j in range(ly, ly + lh)
                  for i in range(lx, lx + lw) if shot.pixel(i, j) != shot.pixel(i + 500, j)]
        self.assertEqual(differ[:10], [], "%d pixels differ" % len(differ))
        self.assertGreater(sum(1 for c in inside if close(c, (255, 255, 255), 30)), len(inside) // 20)
        self.assertGreater(sum(1 for c in inside if c == (0, 0, 0)), len(inside) // 10)
        around = [shot.pixel(i, ly - 3) for i in range(lx, lx + lw)] + [shot.pixel(i, ly + lh + 3) for i in range(lx, lx + lw)]
        self.assertEqual([c for c in around if c != (0, 0, 0)], [])
        p.request_quit()
        self.assertEqual(0, p.wait(), p.log)

    def test_sprites_land_where_a_computed_reference_puts_them(self):
        p, shot = self.run_game({"data/wrap.lua": SPRITE_GAME, "data/quad.png": quadrant_png(),
                                 "data/red.png": plain_png((255, 0, 0)), "data/blue.png": plain_png((0, 0, 255))})

        def expect(cx, cy, degrees, sx, sy, ox=4, oy=4):
            """Samples the middle of each quadrant of the 8 x 8 picture drawn with its origin
            (ox, oy) at (cx, cy), scaled, then turned clockwise on the screen."""
            a = math.radians(degrees)
            for (qx, qy), colour in QUADRANTS.items():
                u, v = (qx * 4 + 2 - ox) * sx, (qy * 4 + 2 - oy) * sy
                x, y = cx + u * math.cos(a) - v * math.sin(a), cy + u * math.sin(a) + v * math.cos(a)
                got = shot.pixel(int(x), int(y))
                self.assertTrue(close(got, colour), "quadrant %s of the sprite at (%d, %d), %s degrees: %s at "
                                "(%d, %d), expected %s" % ((qx, qy), cx, cy, degrees, got, x, y, colour))

        # Wrong calls are Lua errors the script can catch.
        self.assertIn("not a texture: Draw: call it on a texture, as tex:Draw(...)", p.log)
        self.assertIn("not a number: bad argument #2", p.log)
        expect(40, 40, 0, 1, 1, 0, 0)
        expect(200, 200, 90, 4, 4)
        expect(400, 200, 0, -4, 4)
        expect(600, 200, 30, 5, 3)
        # The picture as it is: its pixels exactly, nothing beside them.
        self.assertEqual(shot.pixel(40, 40), (255, 0, 0))
        self.assertEqual(shot.pixel(47, 47), (255, 255, 255))
        self.assertEqual(shot.pixel(48, 47), (0, 0, 0))
        self.assertEqual(shot.pixel(39, 40), (0, 0, 0))
        # A region: the green quadrant alone, 12 x 12 (magnified smoothly: its outermost pixels
        # mix with what lies beside the region in the picture).
        self.assertEqual({shot.pixel(i, j) for i in range(102, 110) for j in range(402, 410)}, {(0, 255, 0)})
        self.assertEqual(shot.pixel(112, 405), (0, 0, 0))
        self.assertEqual(shot.pixel(99, 405), (0, 0, 0))
        # The current colour tints: the white quadrant comes out yellow.
        self.assertEqual(shot.pixel(212, 412), (255, 255, 0))
        self.assertEqual(shot.pixel(203, 403), (255, 0, 0))
        # Six 16 x 16 squares, each 8 pixels right of the last: the last drawn is on top.
        for i in range(6):
            colour = (255, 0, 0) if i % 2 == 0 else (0, 0, 255)
            self.assertEqual(shot.pixel(600 + i * 8 + 4, 408), colour, "square %d" % i)
        self.assertEqual(shot.pixel(600 + 5 * 8 + 15, 408), (0, 0, 255))
        p.request_quit()
        self.assertEqual(0, p.wait(), p.log)

    def test_script_drawing_keeps_its_order_and_colours_among_the_librarys(self):
        p, shot = self.run_game({"data/wrap.lua": MIXED_GAME, "data/white.png": plain_png((255, 255, 255)),
                                 "data/grey.png": plain_png((128, 128, 128))})
        wrong = [(what, xy, shot.pixel(*xy), want) for what, xy, want in MIXED_SPOTS
                 if not close(shot.pixel(*xy), want, 2)]
        self.assertEqual(wrong, [])
        # The colour given after the last vertex of the last Begin is GL's current one.
        self.assertIn("colour 1.00 1.00 1.00 0.50", p.log)
        p.request_quit()
        self.assertEqual(0, p.wait(), p.log)

    @unittest.skipIf(sanitized(), "the sanitizer's allocator keeps freed memory aside: the peak says nothing")
    def test_many_rectangles_are_not_kept_by_the_driver_one_draw_each(self):
        # With Mesa's no-op driver (as with a GPU) nothing consumes the draws at once: a draw
        # for each gl.Rect made the driver keep hundreds of megabytes of them (about 460 MB
        # here by the 60th frame); recorded as the library's quads they take a few arrays.
        game = self.make_game(files={"data/wrap.lua": MANY_RECTS_GAME})
        p = VexProcess(game, self.x.display, env={"GALLIUM_NOOP": "1"})
        self.addCleanup(p.kill)
        peak = int(p.wait_for(r"peak kB (\d+)", 120).group(1))
        self.assertLess(peak, 300 * 1024, p.log)
        p.request_quit()
        self.assertEqual(0, p.wait(), p.log)


if __name__ == "__main__":
    unittest.main()
