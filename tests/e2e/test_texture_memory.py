"""Pictures and fonts in memory: every Texture call is a texture of its own, and the memory of
textures, fonts and huge files stays bounded (the host's resident set, read from /proc)."""
import os
import resource
import shutil
import time

from test_crash import sanitized
from test_texture_reload import solid_png
from vexrun import FONT, PRELUDE, VexProcess, VexTestCase

# Lua helpers of the games below: the resident set in KB, and a line for the test.
RSS = r'''
function rss_kb()
  for line in io.lines("/proc/self/status") do
    local kb = line:match("^VmRSS:%s*(%d+)")
    if kb then return tonumber(kb) end
  end
end
'''


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS")


class TextureMemoryTest(VexTestCase):
    def run_game(self, files, args=(), timeout=60):
        """Runs the game until it ends itself; returns its log."""
        game = self.make_game(files=files)
        p = VexProcess(game, self.x.display, ["--report=false"] + list(args))
        self.addCleanup(p.kill)
        self.assertEqual(0, p.wait(timeout), p.log)
        return p.log

    def test_every_call_is_a_texture_of_its_own_and_the_budget_refuses_none(self):
        game = PRELUDE + r'''
function wrap_init()
  a, b = Texture("gem"), Texture("gem")
  big1, big2 = Texture("big1"), Texture("big2")
end
function render()
  a:SetTexture() gl.TexParameter("TEXTURE_2D", "TEXTURE_WRAP_S", "CLAMP")
  b:SetTexture() gl.TexParameter("TEXTURE_2D", "TEXTURE_WRAP_S", "REPEAT")
  a:SetTexture() local wa = gl.GetTexParameter("TEXTURE_2D", "TEXTURE_WRAP_S")
  b:SetTexture() local wb = gl.GetTexParameter("TEXTURE_2D", "TEXTURE_WRAP_S")
  SetNoTexture()
  print(string.format("SAME %s %s WRAP %s %s BIG %s %s", tostring(rawequal(a, b)), tostring(a == b), wa, wb,
                      tostring(big1 ~= nil), tostring(big2 ~= nil)))
  TriggerExit()
  return false
end
'''
        log = self.run_game({"data/wrap.lua": game, "data/gem.png": solid_png(16, (255, 0, 0, 255)),
                             "data/big1.png": solid_png(512, (0, 255, 0, 255)),
                             "data/big2.png": solid_png(512, (0, 0, 255, 255))},
                            ["--texture_budget_mb=1"])
        # Each wrap mode on its own texture; both pictures past the budget load.
        self.assertIn("SAME false false WRAP CLAMP REPEAT BIG true true", log)
        self.assertEqual(1, log.count("past their budget of 1 MB"), log)

    def test_thousands_of_texture_calls_a_frame_for_a_minute_keep_memory_flat(self):
        game = PRELUDE + r'''
function game_loop()
  for i = 1, 2000 do Texture("gem") end
  if frame_count % 20 == 0 then print("FRAME " .. frame_count) end
end
'''
        g = self.make_game(files={"data/wrap.lua": game, "data/gem.png": solid_png(64, (9, 9, 9, 255))})
        p = VexProcess(g, self.x.display, ["--report=false"])
        self.addCleanup(p.kill)
        p.wait_for(r"FRAME 20\b", timeout=60)
        start = time.monotonic()
        samples = []
        while time.monotonic() - start < 60:
            time.sleep(1)
            samples.append(rss_kb(p.proc.pid))
        frames = int(p.wait_count(r"FRAME (\d+)", 1).group(1))
        last = [int(l.split("FRAME ")[1]) for l in p.log.splitlines() if "FRAME " in l][-1]
        p.request_quit()
        self.assertEqual(0, p.wait(), p.log[-4000:])
        self.assertGreater(last, frames, "no frames drawn during the minute")
        if sanitized():
            return  # the sanitizer's allocator keeps freed memory in quarantine by design
        # Flat: memory saws up and down with the collection cycles, so the peaks are compared: the
        # highest of the last 25 seconds against the highest of the 25 before (after 10 to settle).
        early, late = max(samples[10:35]), max(samples[35:])
        print("most resident in 10-35 s: %d KB, in 35-60 s: %d KB, %d frames; each second: %s"
              % (early, late, last, samples))
        self.assertLess(late - early, 32 * 1024, samples)

    def test_huge_pictures_fonts_and_scripts_are_refused_at_once(self):
        game = PRELUDE + RSS + r'''
function wrap_init()
  local before, t = rss_kb(), os.clock()
  local r = {Texture("huge2"), Texture("huge5"), Font_Load("huge2.ttf"), Font_Load("huge5.ttf")}
  local chunk, message = loadfile("data/huge.lua")
  print(string.format("HUGE %s %s %s %s %s %.3f %d", tostring(r[1]), tostring(r[2]), tostring(r[3]),
                      tostring(r[4]), tostring(chunk), os.clock() - t, rss_kb() - before))
  print("MESSAGE " .. message)
  TriggerExit()
end
'''
        g = self.make_game(files={"data/wrap.lua": game})
        for name, size in (("huge2.png", 2 << 30), ("huge5.png", 5 << 30), ("huge2.ttf", 2 << 30),
                           ("huge5.ttf", 5 << 30), ("huge.lua", 65 << 20)):
            with open(os.path.join(g, "data", name), "wb") as f:
                f.truncate(size)  # sparse: nothing on the disk
        p = VexProcess(g, self.x.display, ["--report=false"])
        self.addCleanup(p.kill)
        self.assertEqual(0, p.wait(), p.log)
        m = p.wait_for(r"HUGE nil nil nil nil nil ([\d.]+) (-?\d+)")
        self.assertLess(float(m.group(1)), 1.0, "seconds of processor time")
        if not sanitized():
            self.assertLess(int(m.group(2)), 64 * 1024, "KB of resident set taken")
        for line in ("data/huge2.png not read: its 2147483648 bytes pass the limit of 256 MB for a picture",
                     "data/huge5.png not read: its 5368709120 bytes pass the limit of 256 MB for a picture",
                     "data/huge2.ttf not read: its 2147483648 bytes pass the limit of 64 MB for a font",
                     "data/huge5.ttf not read: its 5368709120 bytes pass the limit of 64 MB for a font",
                     "data/huge.lua not read: its 68157440 bytes pass the limit of 64 MB for a script"):
            self.assertIn(line, p.log)
        self.assertIn("MESSAGE cannot ", p.log)
        self.assertIn("data/huge.lua: File too large", p.log)

    def run_out_of_memory(self, files, loads, room_mb, sparse=()):
        """Runs a game that, once the test has capped the host's address space at what it holds
        plus room_mb, prints each Lua expression of loads as "LOAD i value"; returns the log.
        sparse: (path, bytes) of files made of a hole, nothing on the disk."""
        game = PRELUDE + r"""
function game_loop()
  if frame_count == 2 then print("READY") end
  local f = io.open("go", "r")
  if not f then return end
  f:close()
  os.remove("go")
""" + "".join('  print("LOAD %d " .. tostring(%s))\n' % (i, load) for i, load in enumerate(loads)) + r"""
  TriggerExit()
end
"""
        g = self.make_game(files=dict(files, **{"data/wrap.lua": game}))
        for name, size in sparse:
            with open(os.path.join(g, name), "wb") as f:
                f.truncate(size)
        p = VexProcess(g, self.x.display, ["--report=false"])
        self.addCleanup(p.kill)
        p.wait_for(r"READY")
        if sanitized():
            self.skipTest("the sanitizer's allocator reserves its own address space")
        with open("/proc/%d/status" % p.proc.pid) as f:
            vm = [int(l.split()[1]) for l in f if l.startswith("VmSize:")][0] * 1024
        resource.prlimit(p.proc.pid, resource.RLIMIT_AS, (vm + (room_mb << 20), resource.RLIM_INFINITY))
        open(os.path.join(g, "go"), "w").close()
        self.assertEqual(0, p.wait(), p.log[-4000:])
        return p.log

    def test_out_of_memory_for_a_picture_gives_nil(self):
        # 8192 x 8192: 256 MB of pixels, a few hundred KB on disk; room for a little more than
        # the host holds now, far from room for the picture.
        log = self.run_out_of_memory({"data/big.png": solid_png(8192, (1, 2, 3, 255)),
                                      "data/small.png": solid_png(4, (1, 2, 3, 255))},
                                     ['Texture("big")', 'Texture("small")'], 96)
        self.assertIn("LOAD 0 nil", log)
        self.assertIn("LOAD 1 <texture \"small>", log)
        self.assertIn("A picture of 8192 x 8192 pixels not made: out of memory", log)

    def test_out_of_memory_for_a_font_gives_nil(self):
        with open(FONT, "rb") as f:
            small = f.read()
        # A font file within the size limit for fonts that does not fit in the room left; the host's own font, copied, still loads after it.
        log = self.run_out_of_memory({"data/small.ttf": small},
                                     ['Font_Load("big.ttf")', 'Font_Load("small.ttf") ~= nil'], 32,
                                     sparse=[("data/big.ttf", 60 << 20)])
        self.assertIn("LOAD 0 nil", log)
        self.assertIn("LOAD 1 true", log)
        self.assertIn("A font of %d bytes not read: out of memory" % (60 << 20), log)

    def test_fonts_are_one_per_file_and_go_when_unused(self):
        game = PRELUDE + RSS + r'''
local round = 0
local function spellings()
  local first = Font_Load("data/f.ttf")
  local same = 0
  for i = 1, 2000 do
    local name = string.rep("./", (i - 1) / 2) .. (i % 2 == 0 and "data/f.ttf" or "data/../data/f.ttf")
    if Font_Load(name):GetMarkupTag() == first:GetMarkupTag() then same = same + 1 end
  end
  return same
end
function game_loop()
  if frame_count == 2 then
    local before = rss_kb()
    local same = spellings()
    collectgarbage("collect")
    print(string.format("SPELLINGS %d %d", same, rss_kb() - before))
  elseif frame_count >= 3 and io.open("round" .. round .. "/ready") then
    -- Fifty new font files, each drawn with, then dropped.
    for i = 1, 50 do
      local font = Font_Load("round" .. round .. "/" .. i .. ".ttf")
      local t = TextFrame_Make("Ag")
      t:SetFont(font)
      t:UpdateSize(400, 100)
      t:SetPosition(0, 0, 0, 0, 400, 100)
      t:Render()
    end
    collectgarbage("collect")
    print(string.format("ROUND %d %d", round, rss_kb()))
    round = round + 1
  end
end
'''
        g = self.make_game(files={"data/wrap.lua": game})
        shutil.copy(FONT, os.path.join(g, "data", "f.ttf"))
        p = VexProcess(g, self.x.display, ["--report=false"])
        self.addCleanup(p.kill)
        m = p.wait_for(r"SPELLINGS (\d+) (-?\d+)", timeout=60)
        self.assertEqual(2000, int(m.group(1)))
        if not sanitized():
            self.assertLess(int(m.group(2)), 32 * 1024, "KB taken by 2,000 spellings of one font")
        rss = []
        for r in range(12):
            d = os.path.join(g, "round%d" % r)
            os.mkdir(d)
            for i in range(1, 51):
                shutil.copy(FONT, os.path.join(d, "%d.ttf" % i))
            open(os.path.join(d, "ready"), "w").close()
            rss.append(int(p.wait_for(r"ROUND %d (\d+)" % r, timeout=60).group(1)))
            if r >= 2:
                shutil.rmtree(os.path.join(g, "round%d" % (r - 2)))
        p.request_quit()
        self.assertEqual(0, p.wait(), p.log[-4000:])
        if sanitized():
            return
        # Fifty fonts a round, each of them 750 KB on disk: kept, ten rounds would take 375 MB.
        print("resident set after rounds: %s KB" % rss)
        self.assertLess(max(rss[2:]) - rss[1], 64 * 1024, rss)

    def test_the_budget_bounds_the_memory_textures_take(self):
        game = PRELUDE + RSS + r'''
local made = 0
function game_loop()
  if frame_count < 3 then return end
  if made == 0 then baseline = rss_kb() end
  -- A thousand pictures, each made and dropped, with a 64 MB budget.
  for i = made + 1, made + 50 do Texture("p" .. i) end
  made = made + 50
  if made == 1000 then
    print(string.format("PICTURES %d", rss_kb() - baseline))
    TriggerExit()
  end
end
'''
        files = {"data/wrap.lua": game}
        for i in range(1, 1001):
            # Distinct files (one pixel tells them apart) of 256 x 256.
            files["data/p%d.png" % i] = solid_png(256, (i % 256, i // 256, 7, 255))
        log = self.run_game(files, ["--texture_budget_mb=64"], timeout=120)
        pictures = int(log.split("PICTURES ")[1].split()[0])
        print("resident set over the start after the pictures: %d KB" % pictures)
        if sanitized():
            return
        # The budget bounds what the textures take, GL storage and pixels both.
        self.assertLess(pictures, 128 * 1024)
