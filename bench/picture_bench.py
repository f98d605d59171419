"""Pictures for scripts, two figures:

1. The frame that writes 200 screenshots asked for in one UI_Loop (each to its own file), against
   a plain frame of the same game: the picture is encoded once and each file only written.
2. A game calling Texture of a 64 x 64 picture every frame (dropping what it gets) for N frames:
   the host's resident set, sampled every 500 frames, stays flat.

Usage: python3 bench/picture_bench.py [build dir] [frames]   (defaults: build, 5000)
Runs under its own virtual X server with OpenAL's silent null driver.
"""
import os
import re
import shutil
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(root, "tests", "e2e"))
import vexrun  # noqa: E402

build = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(root, "build")
FRAMES = int(sys.argv[2]) if len(sys.argv) > 2 else 5000
VEX = os.path.join(build, "vex")

COMMON = r'''
function generic_wrap(f, ...) return f(...) end
function wrap_init() end
function de_fuckshit() end
function fuckshit() end
function UI_Key() end
function gcstep() end
function render()
  gl.ClearColor(0.2, 0.4, 0.6, 1)
  gl.Clear("COLOR_BUFFER_BIT")
  return false
end
local function rss()
  for line in io.lines("/proc/self/status") do
    local kb = line:match("^VmRSS:%s*(%d+)")
    if kb then return tonumber(kb) end
  end
end
frame = 0
'''

SHOTS = COMMON + r'''
function UI_Loop(ms)
  frame = frame + 1
  if frame == 20 then print("plain " .. ms) end
  if frame == 30 then
    for i = 1, 200 do ScreenshotTo(string.format("shots/%03d.png", i)) end
  end
  if frame == 31 then print("shots " .. ms) TriggerExit() end
end
'''

TEXTURES = COMMON + r'''
function UI_Loop(ms)
  frame = frame + 1
  local t = Texture("gem")
  if frame %% 500 == 0 then print(string.format("rss %%d %%d", frame, rss())) end
  if frame == %d then TriggerExit() end
end
''' % FRAMES


def run(code, files=None):
    game = vexrun.make_game(files=dict({"data/wrap.lua": code}, **(files or {})))
    os.makedirs(os.path.join(game, "shots"))
    try:
        p = vexrun.VexProcess(game, xvfb.display, ["--report=false"], program=VEX)
        rc = p.wait(timeout=36000)
        if rc != 0:
            raise SystemExit("vex ended with %d:\n%s" % (rc, p.log[-3000:]))
        return p.log, sorted(os.listdir(os.path.join(game, "shots"))), game
    finally:
        shutil.rmtree(game, True)


xvfb = vexrun.Xvfb()
try:
    log, shots, _ = run(SHOTS)
    plain = int(re.search(r"plain (\d+)", log).group(1))
    frame = int(re.search(r"shots (\d+)", log).group(1))
    print("200 screenshots in one frame: that frame took %d ms (a plain frame: %d ms); %d files written, "
          "%d 'screeny' line(s)" % (frame, plain, len(shots), log.count("screeny")))

    gem = vexrun.png_rgba(64, 64, lambda x, y: (x * 4, y * 4, 128, 255))
    log, _, _ = run(TEXTURES, {"data/gem.png": gem})
    samples = [(int(a), int(b)) for a, b in re.findall(r"rss (\d+) (\d+)", log)]
    for n, kb in samples:
        print("Texture every frame: after %6d frames resident set %7d KB" % (n, kb))
    if samples:
        first, last = samples[0][1], samples[-1][1]
        print("resident set from frame %d to %d: %+d KB (max %d KB)" % (samples[0][0], samples[-1][0], last - first,
                                                                        max(kb for _, kb in samples)))
finally:
    xvfb.stop()
