-- The gl benchmark's rectangle workload in LOVE: 20,000 (times the benchmark's scale) filled
-- 3 x 3 rectangles per frame on the same grid with love.graphics.rectangle, measured the same
-- way as the host's gl.Rect and Begin/End modes.
local measure = require("bench_measure")

local RECTS, WARMUP = 20000 * measure.scale(), 10
local MEASURED = measure.scale() > 1 and 100 or 300
local frame = 0
local clock = measure.frames(WARMUP, MEASURED)

function love.draw()
  frame = frame + 1
  local cpu, median = clock()
  if cpu then
    print(string.format("GLBENCH frames %d mode love cpu_s %.3f cpu_us_per_rect %.3f median_frame_us_per_rect %.3f peak_kb %d",
                        MEASURED, cpu, cpu / (MEASURED * RECTS) * 1e6, median / RECTS * 1e6, measure.peak_kb()))
    io.stdout:flush()
    love.event.quit()
    return
  end
  love.graphics.setBlendMode("replace")
  love.graphics.setColor(1, 1, 1, 1)
  local rectangle = love.graphics.rectangle
  for i = 0, RECTS - 1 do
    local x = (i % 250) * 4
    local y = math.floor(i / 250) * 4
    rectangle("fill", x, y, 3, 3)
  end
end
