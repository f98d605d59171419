-- Sprite benchmark game, run by bench/sprite_bench.sh as data/wrap.lua, with the picture size
-- as its argument ("4" or "32": data/sprite4.png or data/sprite32.png; "4tint": the 4 x 4
-- picture with every sprite given its own colour by gl.Color first).
-- 10,000 (times the benchmark's scale) tex:Draw(x, y) per frame at varying positions for 100
-- measured frames after 10 of warm-up; logs a "SPRITEBENCH ..." line with the CPU time per
-- sprite (whole run and median frame, process CPU time of all threads) and the peak memory.
dofile("data/bench_game.lua")
local measure = require("data.bench_measure")

local size, tint = "4", false
local picture
function wrap_init(...)
  size = select(3, ...) or "4"
  tint = size:find("tint") ~= nil
  picture = Texture("sprite" .. size:match("%d+"))
  if not picture then error("no data/sprite" .. size .. ".png") end
end

local SPRITES, WARMUP, MEASURED = 10000 * measure.scale(), 10, 100
local frame = 0
local clock = measure.frames(WARMUP, MEASURED)

function render()
  frame = frame + 1
  pixel_projection()
  gl.ClearColor(0, 0, 0, 1)
  gl.Clear("COLOR_BUFFER_BIT")
  local cpu, median = clock()
  if cpu then
    print(measure.result("SPRITEBENCH impl vex pixels " .. size, "sprite", "%.4f", MEASURED, SPRITES, cpu, median))
    done = true
    return false
  end
  gl.Color(1, 1, 1, 1)
  local tex, Draw = picture, picture.Draw
  if tint then
    local Color = gl.Color
    for i = 0, SPRITES - 1 do
      Color((i % 7) / 6, (i % 5) / 4, (i % 3) / 2, 1)
      Draw(tex, (i * 37 + frame * 13) % 1000, (i * 53 + frame * 7) % 760)
    end
    return false
  end
  for i = 0, SPRITES - 1 do
    Draw(tex, (i * 37 + frame * 13) % 1000, (i * 53 + frame * 7) % 760)
  end
  return false
end
