"""Text for scripts: TextFrame_Make and FancyTextFrame_Make drawn and read back, word wrap, churn
with full collections, deferred deletion, argument errors and hostile text."""
import os
import re

from vexrun import DRAW_2D, PRELUDE, VexProcess, VexTestCase

DRAW_SETUP = DRAW_2D + r'''
T = string.char(1)
'''

BOXES = PRELUDE + DRAW_SETUP + r'''
local red, green, fancy
function wrap_init()
  red = TextFrame_Make("Hello, text!")
  Text_SetColor(red, 1, 0, 0, 1)
  red:SetTextSize(0.05)
  red:UpdateSize(0, 0)
  place(red, 40, 40)
  green = TextFrame_Make("Small green words")
  Text_SetColor(green, 0, 1, 0, 1)
  green:SetTextSize(0.02)
  green:UpdateSize(0, 0)
  place(green, 40, 120)
  fancy = FancyTextFrame_Make(T .. "C0000ff" .. T .. "Blue " .. T .. "B" .. T .. "bold" .. T .. "/B" .. T ..
                              " " .. T .. "U" .. T .. "under" .. T .. "/U" .. T .. " " .. T .. "Cffff00S3" .. T .. "big")
  fancy:UpdateSize(600, 400)
  place(fancy, 40, 200)
  print(string.format("box red %d %d %d %d", red:GetX(), red:GetY(), red:GetWidth(), red:GetHeight()))
  print(string.format("box green %d %d %d %d", green:GetX(), green:GetY(), green:GetWidth(), green:GetHeight()))
  print(string.format("box fancy %d %d %d", fancy:GetX(), fancy:GetY(), fancy:GetHeight()))
  print("text", red:GetText(), fancy:GetText() == T .. "C0000ff" .. T .. "Blue " .. T .. "B" .. T .. "bold" .. T ..
        "/B" .. T .. " " .. T .. "U" .. T .. "under" .. T .. "/U" .. T .. " " .. T .. "Cffff00S3" .. T .. "big")
end
function render()
  setup_2d()
  red:Render()
  green:Render()
  fancy:Render()
  if frame_count >= 5 then print("drawn") end
end
'''

PARAGRAPH = ("Text frames wrap long paragraphs at the width they are given, breaking lines at spaces "
             "where they can and keeping every word whole when it fits on a line of its own.")

WRAP = PRELUDE + DRAW_SETUP + '''
PARA = "%s"
''' % PARAGRAPH + r'''
local para, one, wide
function wrap_init()
  local text = T .. "Cffffff" .. T .. PARA
  para = FancyTextFrame_Make(text)
  para:UpdateSize(300, 2000)
  place(para, 20, 20)
  one = FancyTextFrame_Make("X")
  one:UpdateSize(300, 2000)
  wide = FancyTextFrame_Make(text)
  wide:UpdateSize(5000, 2000)
  print(string.format("para %d %d %d %d", para:GetX(), para:GetY(), para:GetHeight(), one:GetHeight()))
  print(string.format("wide %d", wide:GetHeight()))
end
function render()
  setup_2d()
  para:Render()
  if frame_count >= 5 then print("drawn") end
end
'''

CHURN = PRELUDE + DRAW_SETUP + r'''
-- Every pass makes 100 TextFrames and 100 FancyTextFrames, draws them and drops them; gcstep runs
-- a full collection. One frame of each style is held for the whole run, so the atlases stay and
-- what is measured is the frames themselves.
local sizes = {0.02, 0.025, 0.03, 0.035, 0.04, 0.045}
local held = {}
local made, last_report = 0, -1
local low, high = math.huge, 0
local function rss_kb()
  local f = io.open("/proc/self/status", "r")
  local s = f:read("*a")
  f:close()
  return tonumber(s:match("VmRSS:%s*(%d+)"))
end
-- Textures alive: every name up to a fresh one that names a texture.
local function live_textures()
  local probe = gl.GenTextures(1)[1]
  gl.DeleteTextures({probe})
  local n = 0
  for name = 1, probe do
    if gl.IsTexture(name) then n = n + 1 end
  end
  return n
end
local function fancy_text(i)
  return T .. "Cffffff" .. T .. "fancy " .. T .. "B" .. T .. i .. T .. "/B" .. T .. " words"
end
function wrap_init()
  for _, size in ipairs(sizes) do
    local t = TextFrame_Make("held")
    t:SetTextSize(size)
    t:UpdateSize(0, 0)
    held[#held + 1] = t
  end
  local f = FancyTextFrame_Make(fancy_text(0))
  f:UpdateSize(200, 100)
  held[#held + 1] = f
end
local elapsed = 0
function game_loop(ms) elapsed = elapsed + ms end
function gcstep() collectgarbage("collect") end
-- Measured at the start of drawing, when the frames of the last pass are gone. Each second
-- reports the least and the most VmRSS seen in it (the GL driver's own allocations swing).
local function measure()
  local rss = rss_kb()
  low, high = math.min(low, rss), math.max(high, rss)
  local second = math.floor(elapsed / 1000)
  if second ~= last_report then
    last_report = second
    print(string.format("churn %d rss %d %d textures %d made %d lua %d", second, low, high, live_textures(), made, collectgarbage("count")))
    low, high = math.huge, 0
    if second >= 12 then print("churned") end
  end
end
-- All are laid out and placed; one in ten is drawn (drawing is the software GL's time, not
-- the frames').
function render()
  measure()
  setup_2d()
  local size = sizes[frame_count % #sizes + 1]
  for i = 1, 200 do
    local t = TextFrame_Make("churn " .. i)
    t:SetTextSize(size)
    Text_SetColor(t, 1, 1, 1, 1)
    t:UpdateSize(0, 0)
    place(t, (i * 37) % 900, (i * 53) % 700)
    local f = FancyTextFrame_Make(fancy_text(i))
    f:UpdateSize(200, 100)
    place(f, (i * 71) % 900, (i * 29) % 700)
    if i % 10 == 0 then
      t:Render()
      f:Render()
    end
    made = made + 2
  end
end
'''

# A frame made in UI_Loop with a size nothing else uses gets an atlas of its own. After its last
# reference goes and a full collection runs (in gcstep), its atlas texture must still exist: the
# frame is deleted at the end of the pass, not inside the collection.
DEFERRED = PRELUDE + r'''
local step, known, atlas = 0, {}, nil
local function textures()
  local probe = gl.GenTextures(1)[1]
  gl.DeleteTextures({probe})
  local t = {}
  for name = 1, probe do if gl.IsTexture(name) then t[name] = true end end
  return t
end
function game_loop(ms)
  step = step + 1
  if step == 3 then
    known = textures()
    local t = TextFrame_Make("short lived")
    t:SetTextSize(0.0713)
    t:UpdateSize(0, 0)
    for name in pairs(textures()) do
      if not known[name] then atlas = name end
    end
    print("atlas made", atlas ~= nil)
  elseif step == 4 then
    print("next pass texture", gl.IsTexture(atlas))
  elseif step == 5 then
    print("done")
  end
end
function gcstep()
  if step == 3 then
    collectgarbage("collect")
    print("after collection texture", gl.IsTexture(atlas))
  end
end
'''

SCRIPT_ERRORS = PRELUDE + r'''
local function try(name, f)
  local ok, err = pcall(f)
  print(name, ok, (tostring(err):gsub("\n.*", "")))
end
function wrap_init()
  local t = TextFrame_Make("x")
  local f = FancyTextFrame_Make("x")
  try("make table", function() return TextFrame_Make({}) end)
  try("make fancy nil", function() return FancyTextFrame_Make(nil) end)
  try("position", function() t:SetPosition("a", 0, 0, 0, 0, 0) end)
  try("size", function() t:SetTextSize("big") end)
  try("settext", function() f:SetText(12) end)
  try("color nil", function() Text_SetColor(nil, 1, 1, 1, 1) end)
  try("color fancy", function() Text_SetColor(f, 1, 1, 1, 1) end)
  try("fancy width", function() return f:GetWidth() end)
  print("fancy has GetWidth", f.GetWidth ~= nil, "text has GetWidth", t.GetWidth ~= nil)
  f:UpdateSize(100, 100)
  print("fancy height", f:GetHeight())
  print("done")
end
'''

HOSTILE = PRELUDE + DRAW_SETUP + r'''
local frames = {}
function wrap_init()
  local bytes = {}
  for i = 0, 255 do bytes[#bytes + 1] = string.char(i) end
  local all = table.concat(bytes)
  local chunk = {}
  for i = 1, 4096 do chunk[i] = string.char((i * 37) % 256) end
  local mb = string.rep(table.concat(chunk), 256)
  local words = string.rep("lorem ipsum dolor sit amet ", 38836)
  local texts = {
    {"text all bytes", TextFrame_Make(all)},
    {"text megabyte", TextFrame_Make(mb)},
    {"text empty", TextFrame_Make("")},
    {"fancy all bytes", FancyTextFrame_Make(all)},
    {"fancy without tag bytes", FancyTextFrame_Make((all:gsub(T, "")))},
    {"fancy megabyte", FancyTextFrame_Make((mb:gsub(T, "")))},
    {"fancy megabyte words", FancyTextFrame_Make(words)},
    {"fancy cut tag", FancyTextFrame_Make("abc" .. T .. "BCff")},
    {"fancy cut colour", FancyTextFrame_Make("abc" .. T .. "Cff00" .. T .. "x")},
    {"fancy lone tag", FancyTextFrame_Make(T)},
    {"fancy empty", FancyTextFrame_Make("")},
    {"fancy huge size", FancyTextFrame_Make(T .. "S" .. string.rep("9", 400) .. T .. "x")},
  }
  for _, e in ipairs(texts) do
    e[2]:UpdateSize(500, 100000)
    place(e[2], 10, 10)
    frames[#frames + 1] = e[2]
    print(string.format("%s %d %d", e[1], #e[2]:GetText(), e[2]:GetHeight()))
  end
end
function render()
  setup_2d()
  for _, f in ipairs(frames) do f:Render() end
  if frame_count >= 3 then print("drawn") end
end
'''

# Text under the script's fog. The script's fog turns everything red (its whole range lies in
# front of the eye); text must keep its own colour all the same, and leave the fog as it found it
# when fog was on, or off with text's own parameters (linear, black, 0 to 1) when it was off.
# Fog is switched by every spelling GL takes, the comma form of the name too.
FOG = PRELUDE + DRAW_SETUP + r'''
local words = {}
function wrap_init()
  for i = 1, 3 do
    words[i] = TextFrame_Make("MMMM")
    Text_SetColor(words[i], 0, 1, 0, 1)
    words[i]:SetTextSize(0.08)
    words[i]:UpdateSize(0, 0)
    place(words[i], 40, 110 * i - 70)
  end
  print(string.format("box %d %d", words[1]:GetWidth(), words[1]:GetHeight()))
end
local function fog_state()
  local c = {gl.Get("FOG_COLOR")}
  return string.format("%s %s %g %g %g %g %g %g", tostring(gl.IsEnabled("FOG")), gl.GetConst("FOG_MODE"),
                       c[1], c[2], c[3], c[4], gl.Get("FOG_START"), gl.Get("FOG_END"))
end
function render()
  setup_2d()
  gl.Fog("FOG_MODE", "LINEAR")
  gl.Fog("FOG_COLOR", {1, 0, 0, 1})
  gl.Fog("FOG_START", -2)
  gl.Fog("FOG_END", -1)
  gl.Enable("FOG")
  gl.Color(1, 1, 1, 1)
  gl.Rect(700, 40, 740, 80)  -- red under the fog
  words[1]:Render()
  local on = fog_state()
  gl.Disable("FOG,")
  words[2]:Render()
  local off = fog_state()
  gl.Color(1, 1, 1, 1)
  gl.Rect(760, 40, 800, 80)  -- white: the fog stays off
  -- Fog on again, with text's parameters: they darken by depth, so the third line lies deeper.
  gl.Enable("FOG,")
  gl.Translate(0, 0, -0.5)
  words[3]:Render()
  local again = fog_state()
  gl.LoadIdentity()
  if frame_count == 5 then
    print("after text under fog: " .. on)
    print("after text without fog: " .. off)
    print("after text under fog again: " .. again)
    print("drawn")
  end
end
'''


def ink(image, x0, y0, x1, y1):
    """Non-black pixels of the screenshot inside [x0, x1) x [y0, y1)."""
    out = []
    for y in range(max(y0, 0), min(y1, image.height)):
        for x in range(max(x0, 0), min(x1, image.width)):
            p = image.pixel(x, y)
            if p != (0, 0, 0):
                out.append((x, y, p))
    return out


class TextTest(VexTestCase):
    def run_game(self, script, wait_for="drawn", timeout=60, screenshot=True, env=None):
        p = VexProcess(self.make_game(files={"data/wrap.lua": script}), self.x.display, env=env)
        p.wait_for(wait_for, timeout)
        image = p.screenshot() if screenshot else None
        p.request_quit()
        self.assertEqual(p.wait(60), 0, p.log)
        return p.log, image

    def test_text_is_drawn_in_its_colour_inside_its_measured_box(self):
        log, image = self.run_game(BOXES)
        boxes = {m.group(1): tuple(int(v) for v in m.group(2).split())
                 for m in re.finditer(r"box (\w+) ([\d ]+)\n", log)}
        self.assertIn("text\tHello, text!\ttrue", log)
        rx, ry, rw, rh = boxes["red"]
        gx, gy, gw, gh = boxes["green"]
        fx, fy, fh = boxes["fancy"]
        self.assertEqual((rx, ry, gx, gy, fx, fy), (40, 40, 40, 120, 40, 200))
        # Size 0.05 of the 768-pixel window is a 38-pixel font; 0.02 a 15-pixel one.
        self.assertGreater(rh, gh)
        self.assertGreater(rw, 100)
        self.assertGreater(fh, rh)  # the S3 piece is three times the base size

        def inside(x, y, box):
            bx, by, bw, bh = box
            return bx <= x < bx + bw and by <= y < by + bh

        counts = {"red": 0, "green": 0, "blue": 0, "yellow": 0}
        stray = []
        for x, y, (r, g, b) in ink(image, 0, 0, image.width, image.height):
            if g == 0 and b == 0 and inside(x, y, boxes["red"]):
                counts["red"] += 1
            elif r == 0 and b == 0 and inside(x, y, boxes["green"]):
                counts["green"] += 1
            elif r == 0 and g == 0 and inside(x, y, (fx, fy, 600, fh)):
                counts["blue"] += 1
            elif b == 0 and abs(r - g) <= 1 and inside(x, y, (fx, fy, 600, fh)):
                counts["yellow"] += 1
            else:
                stray.append((x, y, (r, g, b)))
        self.assertEqual(stray[:20], [])
        for colour, n in counts.items():
            self.assertGreater(n, 40, colour)
        # Full-strength text colour is reached inside the glyphs.
        self.assertIn((255, 0, 0), {p for _, _, p in ink(image, rx, ry, rx + rw, ry + rh)})

    def test_text_keeps_its_colour_under_the_scripts_fog_and_leaves_the_fog_as_specified(self):
        log, image = self.run_game(FOG)
        self.assertIn("after text under fog: true LINEAR 1 0 0 1 -2 -1", log)
        self.assertIn("after text without fog: false LINEAR 0 0 0 1 0 1", log)
        self.assertIn("after text under fog again: true LINEAR 0 0 0 1 0 1", log)
        self.assertEqual((255, 0, 0), image.pixel(720, 60))
        self.assertEqual((255, 255, 255), image.pixel(780, 60))
        w, h = (int(v) for v in re.search(r"box (\d+) (\d+)", log).groups())
        for i in range(1, 4):
            with self.subTest(line=i):
                pixels = {p for _, _, p in ink(image, 40, 110 * i - 70, 40 + w, 110 * i - 70 + h)}
                self.assertIn((0, 255, 0), pixels)
                self.assertEqual(set(), {p for p in pixels if p[0] or p[2]})

    def test_paragraph_wraps_to_the_given_width(self):
        log, image = self.run_game(WRAP)
        x, y, height, line = (int(v) for v in re.search(r"para (\d+) (\d+) (\d+) (\d+)", log).groups())
        self.assertEqual(int(re.search(r"wide (\d+)", log).group(1)), line)  # one line when wide enough
        self.assertEqual(height % line, 0)
        lines = height // line
        self.assertGreaterEqual(lines, 4)
        # Every line has ink; none lies right of the width or below the last line.
        for k in range(lines):
            self.assertTrue(ink(image, x, y + k * line, x + 300, y + (k + 1) * line), "line %d" % k)
        self.assertEqual(ink(image, x + 300, 0, image.width, image.height), [])
        self.assertEqual(ink(image, 0, y + height, image.width, image.height), [])

    def test_churning_text_frames_keeps_memory_and_textures_flat(self):
        # The software GL's worker threads keep memory of their own that swings by tens of
        # megabytes with the load; drawing on the main thread leaves the host's own memory.
        log, _ = self.run_game(CHURN, wait_for="churned", timeout=120, screenshot=False,
                               env={"LP_NUM_THREADS": "0"})
        rows = [tuple(int(v) for v in m.groups())
                for m in re.finditer(r"churn (\d+) rss (\d+) (\d+) textures (\d+) made (\d+) lua (\d+)", log)]
        print("\n".join("second %d: VmRSS %d..%d kB, live textures %d, frames made %d, Lua heap %d kB" % r
                         for r in rows))
        # From the fifth second on: the first atlases and the driver's caches are made by then,
        # and the allocator has settled under a churn of some 100,000 frames a second.
        steady = [r for r in rows if r[0] >= 4]
        self.assertGreaterEqual(len(steady), 7)
        made_per_second = (steady[-1][4] - steady[0][4]) / (steady[-1][0] - steady[0][0])
        self.assertGreater(made_per_second, 1000)
        self.assertEqual(len({r[3] for r in steady}), 1, rows)
        # Flat: every sample lies within 2 MiB (frames kept alive would add megabytes a second).
        # Not under AddressSanitizer: its allocator holds freed memory in a quarantine and in
        # per-size caches that fill for many seconds, so the resident set grows there by design
        # (the sanitized unit tests check the frames' memory with the leak checker instead).
        if "ASAN_OPTIONS" not in os.environ:
            self.assertLess(max(r[2] for r in steady) - min(r[1] for r in steady), 2 * 1024, rows)

    def test_frames_die_at_the_end_of_the_pass_not_in_the_collection(self):
        log, _ = self.run_game(DEFERRED, wait_for="done", screenshot=False)
        self.assertIn("atlas made\ttrue", log)
        self.assertIn("after collection texture\ttrue", log)
        self.assertIn("next pass texture\tfalse", log)

    def test_wrong_arguments_are_script_errors_and_fancy_text_has_no_width(self):
        log, _ = self.run_game(SCRIPT_ERRORS, wait_for="done", screenshot=False)
        for name in ["make table", "make fancy nil", "position", "size", "settext", "color nil", "color fancy"]:
            self.assertRegex(log, r"%s\tfalse\t.*No matching overload found" % name)
        self.assertRegex(log, r"fancy width\tfalse\t.*attempt to call method 'GetWidth' \(a nil value\)")
        self.assertIn("fancy has GetWidth\tfalse\ttext has GetWidth\ttrue", log)
        self.assertRegex(log, r"fancy height\t\d+")

    def test_any_bytes_a_megabyte_and_cut_markup_draw_without_harm(self):
        log, _ = self.run_game(HOSTILE, timeout=120, screenshot=False)
        sizes = dict((m.group(1), (int(m.group(2)), int(m.group(3))))
                     for m in re.finditer(r"^.*?((?:text|fancy) [\w ]+?) (\d+) (\d+)$", log, re.M))
        self.assertEqual(sizes["text all bytes"][0], 256)
        self.assertEqual(sizes["text megabyte"][0], 1 << 20)
        self.assertGreater(sizes["text megabyte"][1], 0)
        self.assertGreater(sizes["text empty"][1], 0)  # an empty text frame has its font's height
        self.assertEqual(sizes["fancy megabyte words"][0], 38836 * 27)
        # Bad markup (a stray tag byte, a cut tag, a short colour) leaves the frame empty.
        for name in ["fancy all bytes", "fancy cut tag", "fancy cut colour", "fancy lone tag"]:
            self.assertEqual(sizes[name][1], 0, name)
        for name in ["fancy without tag bytes", "fancy megabyte", "fancy megabyte words", "fancy empty",
                     "fancy huge size"]:
            self.assertGreater(sizes[name][1], 0, name)
