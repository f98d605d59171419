"""The scripts' hold on the window: fullscreen scaled to the screen with bars (read back from the
X server) and left again, the mouse in game coordinates throughout, the desktop's size, focus,
the title, and the frame-rate cap paced by sleeping on a display without vertical sync."""
import os
import subprocess
import unittest

from vexrun import VexProcess, VexTestCase

# Green over the whole game area, a red 64 x 64 square in its top-left corner and a blue one in
# its bottom-right corner. "f" turns fullscreen on, "w" off, "s" takes a screenshot; the state
# and every new mouse position are logged.
FULLSCREEN_GAME = r'''
function generic_wrap(f, ...) if f then return f(...) end end
local W, H = GetScreenX(), GetScreenY()
local mx, my
function report(what)
  local dw, dh = Window_GetDesktopSize()
  print(string.format("%s full=%s desktop=%dx%d screen=%dx%d focus=%s", what, tostring(Window_IsFullscreen()),
                      dw, dh, GetScreenX(), GetScreenY(), tostring(Window_HasFocus())))
end
function wrap_init() Window_SetTitle("Tiles & Co.") report("START") end
function UI_Key(name, char, kind)
  if kind ~= "press" then return end
  if name == "f" then print("SET " .. tostring(Window_SetFullscreen(true))) report("NOW") end
  if name == "w" then print("SET " .. tostring(Window_SetFullscreen(false))) report("NOW") end
  if name == "s" then ScreenshotTo("shot.png") end
end
function UI_Loop()
  local x, y = GetMouseX(), GetMouseY()
  if x ~= mx or y ~= my then mx, my = x, y print("MOUSE " .. x .. " " .. y) end
  local f = io.open("quit", "r")
  if f then f:close() TriggerExit() end
end
function render()
  gl.ClearColor(0, 1, 0, 1)
  gl.Clear("COLOR_BUFFER_BIT")
  gl.Color(1, 0, 0, 1) gl.Rect(0, 0, 64, 64)
  gl.Color(0, 0, 1, 1) gl.Rect(W - 64, H - 64, W, H)
  return false
end
'''

RED, GREEN, BLUE, BLACK = (255, 0, 0), (0, 255, 0), (0, 0, 255), (0, 0, 0)


class FullscreenTest(VexTestCase):
    # The virtual screen is 1280 x 1024 (5:4): the 4:3 picture is scaled by 1.25 to 1280 x 960,
    # with bars of 32 rows above and below.
    def test_fullscreen_scales_with_bars_maps_the_mouse_back_and_leaving_restores_the_window(self):
        game = self.make_game(files={"data/wrap.lua": FULLSCREEN_GAME})
        p = VexProcess(game, self.x.display, ["--report=false"])
        self.addCleanup(p.kill)
        p.wait_for(r"START full=false desktop=1280x1024 screen=1024x768")
        wid = p.window_id()
        self.assertEqual("Tiles & Co.", p.wait_until(lambda: self.title(p, wid) == "Tiles & Co." and "Tiles & Co.",
                                                     what="the game's title"))
        place = self.place(p, wid)
        p.xdotool("windowfocus", "--sync", wid)
        p.xdotool("mousemove", "--window", wid, "100", "50")
        p.wait_for(r"\] MOUSE 100 50$")

        p.xdotool("key", "f")
        p.wait_for(r"SET true")
        p.wait_for(r"NOW full=true desktop=1280x1024 screen=1024x768")
        p.wait_until(lambda: self.sized(p, 1280, 1024), what="the window at the screen's size")
        shot = p.still_screenshot()
        for x, y, want in [(640, 5, BLACK), (640, 31, BLACK), (640, 992, BLACK), (640, 1018, BLACK),
                           (640, 512, GREEN), (5, 35, RED), (78, 110, RED), (82, 114, GREEN),
                           (1275, 988, BLUE), (1205, 915, BLUE), (1196, 906, GREEN), (0, 33, RED)]:
            self.assertEqual(want, shot.pixel(x, y), "screen pixel (%d, %d)" % (x, y))

        # Screen pixels back to game coordinates: x / 1.25, (y - 32) / 1.25. Only lines logged
        # after each move count (the pointer may have been at one of these places before).
        for sx, sy, gx, gy in [(640, 512, 512, 384), (100, 132, 80, 80), (1279, 991, 1023, 767)]:
            start = len(p.log)
            p.xdotool("mousemove", str(sx), str(sy))
            p.wait_text("] MOUSE %d %d\n" % (gx, gy), start)

        # A screenshot is the game's picture at its own size, not the scaled screen.
        p.xdotool("key", "s")
        p.wait_for(r"screeny 1024x768")
        w, h, rows = p.wait_until(lambda: self.png(game), what="a complete screenshot")
        self.assertEqual((1024, 768), (w, h))
        self.assertEqual((RED, GREEN, BLUE), (rows[10][30][:3], rows[300][500][:3], rows[760][1020][:3]))

        p.xdotool("key", "w")
        p.wait_for(r"NOW full=false desktop=1280x1024 screen=1024x768")
        p.wait_until(lambda: self.sized(p, 1024, 768), what="the window back at 1024 x 768")
        p.wait_until(lambda: self.place(p, wid) == place, what="the window back at %s" % (place,))
        shot = p.still_screenshot()
        for x, y, want in [(5, 5, RED), (63, 63, RED), (64, 64, GREEN), (512, 384, GREEN), (1023, 767, BLUE)]:
            self.assertEqual(want, shot.pixel(x, y), "window pixel (%d, %d)" % (x, y))
        p.xdotool("mousemove", "--window", wid, "300", "200")
        p.wait_for(r"\] MOUSE 300 200$")
        p.request_quit()
        self.assertEqual(0, p.wait(), p.log)
        self.assertEqual(2, p.log.count("SET true"), p.log)

    @staticmethod
    def title(p, wid):
        return subprocess.run(["xdotool", "getwindowname", wid], env=p.env, capture_output=True,
                              text=True).stdout.strip()

    @staticmethod
    def place(p, wid):
        out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid], env=p.env, capture_output=True,
                             text=True, check=True).stdout
        fields = dict(line.split("=", 1) for line in out.split())
        return int(fields["X"]), int(fields["Y"])

    @staticmethod
    def sized(p, width, height):
        shot = p.screenshot()
        return shot if (shot.width, shot.height) == (width, height) else None

    @staticmethod
    def png(game):
        from test_pictures import read_png
        try:
            return read_png(os.path.join(game, "shot.png"))
        except Exception:
            return None


# Counts the frames in two seconds of the host's clock after a second to settle, then takes the
# cap from the file "cap" (when there is one) and counts again.
CAP_GAME = r'''
function generic_wrap(f, ...) if f then return f(...) end end
local clock, frames, round = -1000, 0, 1
function UI_Loop(ms)
  clock = clock + ms
  if clock >= 0 then frames = frames + 1 end
  if clock >= 2000 then
    print("ROUND " .. round .. " FRAMES " .. frames)
    round, clock, frames = round + 1, -1000, 0
    local f = io.open("cap", "r")
    if f then SetFrameRateCap(tonumber(f:read("*a"))) f:close() os.remove("cap") end
  end
  local f = io.open("quit", "r")
  if f then f:close() TriggerExit() end
end
function render() gl.ClearColor(0, 0, 0.5, 1) gl.Clear("COLOR_BUFFER_BIT") return false end
'''


class FrameRateCapTest(VexTestCase):
    def frames(self, p, round_number):
        return int(p.wait_for(r"ROUND %d FRAMES (\d+)" % round_number, timeout=30).group(1))

    def test_the_option_and_the_function_hold_frames_near_the_cap(self):
        game = self.make_game(files={"data/wrap.lua": CAP_GAME, "quarn/settings": "max_fps=30\n",
                                     "cap": "20"})
        p = VexProcess(game, self.x.display, ["--report=false"])
        self.addCleanup(p.kill)
        # A loaded machine: generous bounds around 60 and 40 frames in two seconds.
        self.assertTrue(42 <= self.frames(p, 1) <= 78, p.log)
        self.assertTrue(28 <= self.frames(p, 2) <= 52, p.log)
        with open(os.path.join(game, "cap"), "w") as f:
            f.write("0")
        self.frames(p, 3)
        # Without a cap nothing holds the loop to it on a display without vertical sync.
        self.assertGreater(self.frames(p, 4), 52, p.log)
        p.request_quit()
        self.assertEqual(0, p.wait(), p.log)


if __name__ == "__main__":
    unittest.main()
