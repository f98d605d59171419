"""UTF-8 text in the window: Latin-1, Greek, Cyrillic and CJK strings drawn with fonts that have
those glyphs (DejaVu Sans from fonts-dejavu-core, WenQuanYi Micro Hei from fonts-wqy-microhei),
read back from the window; Font_Load and SetFont."""
import os
import re
import struct

from vexrun import DRAW_2D, PRELUDE, VexProcess, VexTestCase

DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
# The host's own font is DejaVu Sans too: the second font is the monospaced one.
MONO = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
CJK = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"

DRAW_SETUP = DRAW_2D

# Four strings in rows, then one glyph per frame in a row (for telling glyphs apart), then the
# same ASCII word in the host's font and in DejaVu Sans Mono.
SCRIPTS = PRELUDE + DRAW_SETUP + r'''
local frames = {}
local function add(name, text, font, x, y)
  local f = TextFrame_Make(text)
  if font then f:SetFont(font) end
  Text_SetColor(f, 1, 1, 1, 1)
  f:SetTextSize(0.05)
  f:UpdateSize(0, 0)
  place(f, x, y)
  frames[#frames + 1] = f
  print(string.format("box %s %d %d %d %d", name, f:GetX(), f:GetY(), f:GetWidth(), f:GetHeight()))
end
function wrap_init()
  local dejavu = Font_Load("DejaVuSans.ttf")
  local cjk = Font_Load("wqy-microhei.ttc")
  local mono = Font_Load("DejaVuSansMono.ttf")
  print("missing:", Font_Load("nothing-here.ttf"))
  add("latin", "café — naïve über 10€", dejavu, 20, 20)
  add("greek", "Ελληνικά", dejavu, 20, 80)
  add("russian", "Русский", dejavu, 20, 140)
  add("japanese", "日本語", cjk, 20, 200)
  local singles = {"é", "ü", "α", "β", "λ", "Ж", "Я", "日", "本", "語"}
  for i, s in ipairs(singles) do add("single" .. i, s, i <= 7 and dejavu or cjk, 20 + (i - 1) * 60, 300) end
  add("hosted", "Wide MMM", nil, 20, 400)
  add("loaded", "Wide MMM", mono, 20, 460)
end
function render()
  setup_2d()
  for _, f in ipairs(frames) do f:Render() end
  if frame_count >= 5 then print("drawn") end
end
'''


def ink(image, x0, y0, x1, y1):
    """Non-black pixels of the screenshot inside [x0, x1) x [y0, y1)."""
    out = []
    for y in range(max(y0, 0), min(y1, image.height)):
        for x in range(max(x0, 0), min(x1, image.width)):
            if image.pixel(x, y) != (0, 0, 0):
                out.append((x, y))
    return out


def ttf_advances(path, text, pixel_size):
    """The sum of the advances of text's characters in a TrueType file's hmtx, scaled to the
    host's nominal size (1.25 x the pixel size); unhinted, so within a pixel per glyph."""
    data = open(path, "rb").read()
    num_tables = struct.unpack(">H", data[4:6])[0]
    tables = {}
    for i in range(num_tables):
        tag, _, offset, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        tables[tag.decode()] = offset
    units = struct.unpack(">H", data[tables["head"] + 18:tables["head"] + 20])[0]
    metrics = struct.unpack(">H", data[tables["hhea"] + 34:tables["hhea"] + 36])[0]
    cmap = tables["cmap"]
    glyph_of = None
    for i in range(struct.unpack(">H", data[cmap + 2:cmap + 4])[0]):
        platform, encoding, offset = struct.unpack(">HHI", data[cmap + 4 + 8 * i:cmap + 12 + 8 * i])
        sub = cmap + offset
        if platform == 3 and encoding == 1 and struct.unpack(">H", data[sub:sub + 2])[0] == 4:
            segs = struct.unpack(">H", data[sub + 6:sub + 8])[0] // 2
            ends = struct.unpack(">%dH" % segs, data[sub + 14:sub + 14 + 2 * segs])
            starts_at = sub + 16 + 2 * segs
            starts = struct.unpack(">%dH" % segs, data[starts_at:starts_at + 2 * segs])
            deltas = struct.unpack(">%dh" % segs, data[starts_at + 2 * segs:starts_at + 4 * segs])
            ranges_at = starts_at + 4 * segs
            ranges = struct.unpack(">%dH" % segs, data[ranges_at:ranges_at + 2 * segs])

            def glyph_of(c, ends=ends, starts=starts, deltas=deltas, ranges=ranges, ranges_at=ranges_at):
                for k in range(segs):
                    if starts[k] <= c <= ends[k]:
                        if ranges[k] == 0:
                            return (c + deltas[k]) & 0xffff
                        at = ranges_at + 2 * k + ranges[k] + 2 * (c - starts[k])
                        g = struct.unpack(">H", data[at:at + 2])[0]
                        return (g + deltas[k]) & 0xffff if g else 0
                return 0
            break
    total = 0
    for ch in text:
        g = min(glyph_of(ord(ch)), metrics - 1)
        total += struct.unpack(">H", data[tables["hmtx"] + 4 * g:tables["hmtx"] + 4 * g + 2])[0]
    return total * pixel_size * 1.25 / units


class TextUtf8Test(VexTestCase):
    def test_scripts_draw_inside_their_boxes_with_distinct_glyphs(self):
        files = {"data/wrap.lua": SCRIPTS}
        # The fonts go into the game: one in its directory, the others under data/.
        for path, rel in ((DEJAVU, "DejaVuSans.ttf"), (MONO, "data/DejaVuSansMono.ttf"),
                          (CJK, "data/wqy-microhei.ttc")):
            self.assertTrue(os.path.exists(path), path + " (scripts/setup.sh installs it)")
            with open(path, "rb") as f:
                files[rel] = f.read()
        game = self.make_game(files=files)
        p = VexProcess(game, self.x.display)
        p.wait_for("drawn", 60)
        image = p.screenshot()
        p.request_quit()
        self.assertEqual(p.wait(60), 0, p.log)
        log = p.log
        self.assertIn("missing:\tnil", log)
        self.assertIn('Font_Load: cannot load "nothing-here.ttf" (not found, or not a scalable font)', log)
        boxes = {m.group(1): tuple(int(v) for v in m.group(2).split())
                 for m in re.finditer(r"box (\w+) ([\d ]+)\n", log)}
        self.assertEqual(len(boxes), 16, log)

        # Every string has ink, all of it inside its measured box; nothing is drawn elsewhere.
        inked = set()
        for name, (x, y, w, h) in boxes.items():
            self.assertGreater(w, 0, name)
            pixels = ink(image, x, y, x + w, y + h)
            self.assertGreater(len(pixels), 20, name)
            inked.update(pixels)
        self.assertEqual(len(ink(image, 0, 0, image.width, image.height)), len(inked))
        # The Latin-1 line is the whole string: wider than its 13 ASCII characters alone.
        self.assertGreater(boxes["latin"][2], boxes["greek"][2])
        # Three CJK glyphs are about three ems (38-pixel text, 47.5 pixels nominal).
        self.assertGreater(boxes["japanese"][2], 3 * 38)

        # Each single glyph draws its own shape: no two look alike (nor like the missing box).
        shapes = []
        for i in range(1, 11):
            x, y, w, h = boxes["single%d" % i]
            shapes.append(frozenset((px - x, py - y) for px, py in ink(image, x, y, x + w, y + h)))
        for i in range(len(shapes)):
            for j in range(i + 1, len(shapes)):
                self.assertNotEqual(shapes[i], shapes[j], "glyphs %d and %d" % (i + 1, j + 1))

        # The loaded font measures the word as its own metrics say, not as the host's font does.
        hosted, loaded = boxes["hosted"][2], boxes["loaded"][2]
        expected = ttf_advances(MONO, "Wide MMM", int(768 * 0.05))
        self.assertNotEqual(hosted, loaded)
        self.assertLess(abs(loaded - expected), len("Wide MMM") + 4, (loaded, expected))
        # And it is drawn that wide: the ink spans the measured width (give or take an edge).
        x, y, w, h = boxes["loaded"]
        xs = [px for px, _ in ink(image, x, y, x + w, y + h)]
        self.assertLessEqual(abs((max(xs) - min(xs) + 1) - w), 2, (min(xs), max(xs), w))
