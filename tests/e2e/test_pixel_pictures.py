"""Pictures a script makes and how they are sampled, read back from the window: a tile of a
sheet drawn at fractional positions with each filter shows no colour of the tiles beside it,
a picture made from pixels shows them exactly, before and after Replace (also between two draws
of one frame, and when made while a display list compiles), Text_Draw shows what a text frame drawn the same way shows, and wrong calls are
script errors with clear texts."""
import os
import re

from vexrun import DRAW_2D, PRELUDE, VexProcess, VexTestCase, png_rgba

RED, YELLOW, BLUE = (255, 0, 0), (255, 255, 0), (0, 0, 255)


def sheet_png():
    """A 16 x 16 sheet of four 8 x 8 tiles: the top-left one red in its left half and yellow in
    its right half, the three beside and below it blue."""
    def pixel(x, y):
        if x >= 8 or y >= 8:
            return BLUE + (255,)
        return (RED if x < 4 else YELLOW) + (255,)
    return png_rgba(16, 16, pixel)


# (filter, x, y, scale) of each drawing of the top-left tile; each is drawn from a texture of
# its own, so that the filter of one never shows on another.
TILE_CASES = [
    ("linear", 100.37, 100.61, 1),
    ("linear", 200.5, 100.25, 3.3),
    ("linear", 300.0, 100.0, 1),
    ("linear", 400.71, 100.13, 0.7),
    ("nearest", 100.37, 300.61, 1),
    ("nearest", 200.5, 300.25, 3.3),
    ("nearest", 400.71, 300.13, 0.7),
]

TILES = PRELUDE + DRAW_2D + r'''
local cases = {%s}
local sheets = {}
function wrap_init()
  for i, c in ipairs(cases) do
    sheets[i] = Texture("sheet")
    if c[1] == "nearest" then sheets[i]:SetFilter("nearest") end
  end
  -- one texture set sharp and back to smooth samples as one never set
  sheets[3]:SetFilter("nearest")
  sheets[3]:SetFilter("linear")
end
function render()
  setup_2d()
  gl.Color(1, 1, 1, 1)
  for i, c in ipairs(cases) do sheets[i]:DrawRegion(0, 0, 8, 8, c[2], c[3], 0, c[4]) end
  -- a row of the tile, 8.5 pixels apart at a fractional height: no seam shows the sheet
  for i = 0, 9 do sheets[1]:DrawRegion(0, 0, 8, 8, 100 + i * 8.5, 500.4, 0, 1.0625) end
  if frame_count == 3 then print("drawn") end
end
''' % ", ".join('{"%s", %r, %r, %r}' % c for c in TILE_CASES)


def pixel_rgba(i, j):
    return ((i * 40) % 256, (j * 70 + 5) % 256, (i * j * 17 + 9) % 256, 255)


# Runs each {name, function} of a table and prints "name: " and the error it raised.
REPORT = r'''
function report(cases)
  for _, c in ipairs(cases) do
    local ok, message = pcall(c[2])
    print(c[1] .. ": " .. (ok and "no error" or message))
  end
end
'''

PIXELS = PRELUDE + DRAW_2D + REPORT + r'''
local function rgba(w, h, f)
  local t = {}
  for j = 0, h - 1 do for i = 0, w - 1 do t[#t + 1] = string.char(f(i, j)) end end
  return table.concat(t)
end
local function original(i, j) return (i * 40) % 256, (j * 70 + 5) % 256, (i * j * 17 + 9) % 256, 255 end
local function plain(r, g, b) return function() return r, g, b, 255 end end
local pic, whole, flip, sheet, listed, replaced_at
function wrap_init()
  pic = Texture_FromPixels(5, 3, rgba(5, 3, original))
  whole = Texture_FromPixels(5, 3, rgba(5, 3, original))
  whole:Replace(rgba(5, 3, plain(0, 128, 255)))
  flip = Texture_FromPixels(2, 2, rgba(2, 2, plain(255, 255, 255)))
  sheet = Texture("sheet")
  print(string.format("made %s %d x %d, %08x", tostring(pic), pic:GetWidth(), pic:GetHeight(), pic:GetPixel(4, 2)))
  report({
    {"zero width", function() Texture_FromPixels(0, 1, "") end},
    {"fraction", function() Texture_FromPixels(2.5, 1, string.rep("a", 12)) end},
    {"too high", function() Texture_FromPixels(1, 16385, "") end},
    {"too large", function() Texture_FromPixels(16384, 16384, "") end},
    {"short", function() Texture_FromPixels(2, 2, string.rep("a", 15)) end},
    {"long", function() Texture_FromPixels(2, 2, string.rep("a", 17)) end},
    {"no string", function() Texture_FromPixels(2, 2) end},
    {"short replace", function() pic:Replace("abc") end},
    {"outside", function() pic:Replace(string.rep("a", 8), 4, 0, 2, 1) end},
    {"loaded", function() sheet:Replace(string.rep("a", 4), 0, 0, 1, 1) end},
    {"filter", function() pic:SetFilter("blurry") end},
    {"not a texture", function() pic.SetFilter({}, "linear") end},
  })
end
function render()
  setup_2d()
  gl.Color(1, 1, 1, 1)
  local asked = not replaced_at and io.open("replace")
  if asked then
    asked:close()
    -- a 2 x 2 rectangle at (3, 1), from the bottom-right corner
    pic:Replace(rgba(2, 2, plain(10, 20, 30)), 3, 1, 2, 2)
    print(string.format("replaced %08x %08x", pic:GetPixel(3, 1), pic:GetPixel(2, 1)))
    replaced_at = frame_count
  end
  pic:Draw(50, 50)
  whole:Draw(100, 50)
  -- one picture, its pixels replaced between two drawings in a frame
  flip:Replace(rgba(2, 2, plain(255, 0, 0)))
  flip:Draw(150, 50)
  flip:Replace(rgba(2, 2, plain(0, 255, 0)))
  flip:Draw(180, 50)
  if not listed then
    -- made while a display list compiles: its pixels reach GL once the list ends
    local list = gl.GenLists(1)
    gl.NewList(list, "COMPILE")
    listed = Texture_FromPixels(2, 2, rgba(2, 2, plain(255, 0, 255)))
    gl.EndList()
  end
  listed:Draw(220, 50)
  if frame_count == 2 then print("drawn") end
  if replaced_at and frame_count == replaced_at + 2 then print("drawn again") end
end
'''

TEXT = PRELUDE + DRAW_2D + REPORT + r'''
local label
function wrap_init()
  report({
    {"no size", function() Text_Draw("a", 1, 2, 0) end},
    {"no font", function() Text_Draw("a", 1, 2, nil, 1, 1, 1, 1, {}) end},
    {"no text", function() Text_Draw(nil, 1, 2) end},
  })
end
function render()
  setup_2d()
  if not label then
    label = TextFrame_Make("Quick fox, 123!")
    Text_SetColor(label, 1, 0.5, 0.25, 1)
    label:SetTextSize(0.05)
    label:UpdateSize(0, 0)
    label:SetPosition(100, 100, 0, 0, W - 1, H - 1)
    print(string.format("box %d %d", label:GetWidth(), label:GetHeight()))
  end
  label:Render()
  Text_Draw("Quick fox, 123!", 100.7, 300.2, 0.05, 1, 0.5, 0.25, 1)
  -- the same text again in another colour, laid out once for both
  Text_Draw("Quick fox, 123!", 100, 500, 0.05, 0, 1, 0, 1)
  Text_Draw("white, in the default size", 100, 700)
  if frame_count == 3 then print("drawn") end
end
'''


class PixelPicturesTest(VexTestCase):
    def start(self, files, args=()):
        self.game = game = self.make_game(files=files)
        p = VexProcess(game, self.x.display, args)
        self.addCleanup(p.kill)
        return p

    def finish(self, p):
        p.request_quit()
        self.assertEqual(0, p.wait(), p.log)

    def test_tiles_of_a_sheet_never_show_their_neighbours_with_either_filter(self):
        p = self.start({"data/wrap.lua": TILES, "data/sheet.png": sheet_png()})
        p.wait_for("drawn", 60)
        shot = p.still_screenshot()
        for filt, x, y, scale in TILE_CASES:
            side = 8 * scale
            area = [shot.pixel(i, j) for j in range(int(y) - 2, int(y + side) + 3)
                    for i in range(int(x) - 2, int(x + side) + 3)]
            self.assertEqual([c for c in area if c[2] != 0][:5], [], (filt, x, y, scale))
            inks = {c for c in area if c != (0, 0, 0)}
            self.assertTrue({RED, YELLOW} <= inks, (filt, x, y, scale, sorted(inks)[:8]))
            between = {c for c in inks if c not in (RED, YELLOW)}
            if filt == "nearest":
                # Sharp: nothing but the tile's own two colours.
                self.assertEqual(between, set(), (x, y, scale))
            elif scale > 1:
                # Smooth and magnified: the halves blend where they meet.
                self.assertTrue(any(c[0] == 255 and 0 < c[1] < 255 for c in between), (x, y, between))
        # At whole pixels and its own size a smooth tile shows its pixels exactly.
        self.assertEqual([shot.pixel(300 + i, 100 + j) for j in range(8) for i in range(8)],
                         [RED if i < 4 else YELLOW for j in range(8) for i in range(8)])
        row = [shot.pixel(i, j) for j in range(499, 510) for i in range(98, 100 + 85 + 3)]
        self.assertEqual([c for c in row if c[2] != 0][:5], [])
        self.finish(p)

    def test_a_picture_from_pixels_shows_them_exactly_and_replace_changes_them_in_place(self):
        p = self.start({"data/wrap.lua": PIXELS, "data/sheet.png": sheet_png()})
        made = p.wait_for(r"made (.*) 5 x 3, ([0-9a-f]{8})")
        r, g, b, a = pixel_rgba(4, 2)
        self.assertEqual(made.group(2), "%02x%02x%02x%02x" % (a, b, g, r))
        for name, text in [
            ("zero width", "Texture_FromPixels: the width must be a whole number from 1 to 16384, not 0"),
            ("fraction", "Texture_FromPixels: the width must be a whole number from 1 to 16384, not 2.5"),
            ("too high", "Texture_FromPixels: the height must be a whole number from 1 to 16384, not 16385"),
            ("too large", "Texture_FromPixels: a picture of 16384x16384 pixels would take more than the 256 MB"),
            ("short", "Texture_FromPixels: 2x2 pixels take 16 bytes of RGBA, the string has 15"),
            ("long", "Texture_FromPixels: 2x2 pixels take 16 bytes of RGBA, the string has 17"),
            ("no string", "bad argument #3 to 'Texture_FromPixels'"),
            ("short replace", "Replace: 5x3 pixels take 60 bytes of RGBA, the string has 3"),
            ("outside", "Replace: the width must be a whole number from 1 to 1, not 2"),
            ("loaded", "Replace: only a picture made by Texture_FromPixels can be replaced"),
            ("filter", 'SetFilter: the filter is "nearest" or "linear", not "blurry"'),
            ("not a texture", "SetFilter: call it on a texture, as tex:SetFilter(...)"),
        ]:
            p.wait_for(r"%s: [^\n]*%s" % (name, re.escape(text)))

        def expect(shot, replaced):
            for j in range(3):
                for i in range(5):
                    want = (10, 20, 30) if replaced and i >= 3 and j >= 1 else pixel_rgba(i, j)[:3]
                    self.assertEqual(shot.pixel(50 + i, 50 + j), want, (i, j, replaced))
            self.assertEqual({shot.pixel(100 + i, 50 + j) for i in range(5) for j in range(3)}, {(0, 128, 255)})
            self.assertEqual({shot.pixel(150 + i, 50 + j) for i in range(2) for j in range(2)}, {(255, 0, 0)})
            self.assertEqual({shot.pixel(180 + i, 50 + j) for i in range(2) for j in range(2)}, {(0, 255, 0)})
            self.assertEqual({shot.pixel(220 + i, 50 + j) for i in range(2) for j in range(2)}, {(255, 0, 255)})
            # Nothing beside the pictures.
            self.assertEqual([shot.pixel(x, y) for x, y in [(55, 50), (50, 53), (49, 50), (50, 49), (152, 50)]],
                             [(0, 0, 0)] * 5)

        p.wait_for("drawn", 60)
        expect(p.still_screenshot(), False)
        open(os.path.join(self.game, "replace"), "w").close()
        replaced = p.wait_for(r"replaced ([0-9a-f]{8}) ([0-9a-f]{8})")
        self.assertEqual(replaced.group(1), "ff1e140a")
        r, g, b, a = pixel_rgba(2, 1)
        self.assertEqual(replaced.group(2), "%02x%02x%02x%02x" % (a, b, g, r))
        p.wait_for("drawn again", 60)
        expect(p.still_screenshot(), True)
        self.finish(p)

    def test_pictures_from_pixels_count_against_the_texture_budget(self):
        game = PRELUDE + r'''
function wrap_init()
  local big = Texture_FromPixels(600, 600, string.rep("\255", 600 * 600 * 4))
  print("made " .. tostring(big))
end
'''
        p = self.start({"data/wrap.lua": game}, ["--texture_budget_mb=1"])
        p.wait_for(r"made <texture \"pixels 600x600>")
        # 1024 x 1024 x 4 bytes of picture and 4/3 of that of GL storage.
        held = int(p.wait_for(r"Texture pixels 600x600: the textures scripts hold take (\d+) bytes, "
                              r"past their budget of 1 MB \(texture_budget_mb\); loaded all the same").group(1))
        self.assertGreaterEqual(held, 1024 * 1024 * 4 * 2)
        self.finish(p)

    def test_text_draw_shows_what_a_text_frame_drawn_the_same_way_shows(self):
        p = self.start({"data/wrap.lua": TEXT})
        for name, text in [("no size", "Text_Draw: the size must be above 0 and at most 16"),
                           ("no font", "Text_Draw: the font must be one Font_Load made"),
                           ("no text", "bad argument #1 to 'Text_Draw'")]:
            p.wait_for(r"%s: [^\n]*%s" % (name, re.escape(text)))
        w, h = (int(v) for v in p.wait_for(r"box (\d+) (\d+)").groups())
        p.wait_for("drawn", 60)
        shot = p.still_screenshot()
        box = [(i, j) for j in range(100 - 4, 100 + h + 4) for i in range(100 - 4, 100 + w + 4)]
        differ = [(i, j) for i, j in box if shot.pixel(i, j) != shot.pixel(i, j + 200)]
        self.assertEqual(differ[:10], [], "%d pixels differ" % len(differ))
        ink = [shot.pixel(i, j) for i, j in box if shot.pixel(i, j) != (0, 0, 0)]
        self.assertGreater(len(ink), 50)
        self.assertTrue(any(c[0] == 255 and 0 < c[1] < 255 for c in ink), ink[:10])
        # The same text in green: the same shape, in its own colour.
        green = [shot.pixel(i, j + 400) for i, j in box]
        self.assertEqual([c != (0, 0, 0) for c in green], [shot.pixel(i, j) != (0, 0, 0) for i, j in box])
        self.assertIn((0, 255, 0), green)
        self.assertEqual([c for c in green if c[0] or c[2]], [])
        default = {shot.pixel(i, j) for j in range(700, 700 + 40) for i in range(100, 400)}
        self.assertIn((255, 255, 255), default)
        self.finish(p)


if __name__ == "__main__":
    import unittest
    unittest.main()
