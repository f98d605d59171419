-- The text benchmark's workload in LOVE: 20,000 love.graphics.print("Hello") per frame at the
-- same varying positions, 100 measured frames after 10 of warm-up, measured the same way.
local measure = require("bench_measure")

local DRAWS, WARMUP, MEASURED = 20000 * measure.scale(), 10, 100
local frame = 0
local clock = measure.frames(WARMUP, MEASURED)

-- The same font at the same pixel size as the host's default text (0.025 of 768 pixels).
function love.load()
  love.graphics.setFont(love.graphics.newFont("Sansation_Regular.ttf", 19))
end

function love.draw()
  frame = frame + 1
  local cpu, median = clock()
  if cpu then
    print(measure.result("TEXTBENCH draw impl love", "draw", "%.3f", MEASURED, DRAWS, cpu, median))
    io.stdout:flush()
    love.event.quit()
    return
  end
  love.graphics.setColor(1, 1, 1, 1)
  local print = love.graphics.print
  for i = 0, DRAWS - 1 do
    print("Hello", (i * 37 + frame * 13) % 1000, (i * 53 + frame * 7) % 760)
  end
end
