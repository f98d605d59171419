-- The sprite benchmark's workload in LOVE: 10,000 love.graphics.draw(picture, x, y) per frame at
-- the same varying positions, 100 measured frames after 10 of warm-up, measured the same way.
-- The picture size ("4" or "32", or "4tint": every sprite given its own colour first) is the
-- argument after the game directory.
local measure = require("bench_measure")

local SPRITES, WARMUP, MEASURED = 10000 * measure.scale(), 10, 100
local frame = 0
local clock = measure.frames(WARMUP, MEASURED)
local size, tint, picture = "4", false, nil

function love.load(args)
  for _, a in ipairs(args or {}) do
    if a == "4" or a == "32" then size = a end
    if a == "4tint" then size, tint = "4", true end
  end
  -- LOVE's default linear filtering, as the host's script textures have (tex:Draw sets no
  -- filter); drawn at 1:1 either way, but the sampler's cost is part of the fill.
  picture = love.graphics.newImage("sprite" .. size .. ".png")
end

function love.draw()
  frame = frame + 1
  local cpu, median = clock()
  if cpu then
    print(measure.result("SPRITEBENCH impl love pixels " .. size .. (tint and "tint" or ""), "sprite", "%.4f", MEASURED, SPRITES, cpu, median))
    io.stdout:flush()
    love.event.quit()
    return
  end
  love.graphics.setColor(1, 1, 1, 1)
  local draw, img = love.graphics.draw, picture
  if tint then
    local setColor = love.graphics.setColor
    for i = 0, SPRITES - 1 do
      setColor((i % 7) / 6, (i % 5) / 4, (i % 3) / 2, 1)
      draw(img, (i * 37 + frame * 13) % 1000, (i * 53 + frame * 7) % 760)
    end
    return
  end
  for i = 0, SPRITES - 1 do
    draw(img, (i * 37 + frame * 13) % 1000, (i * 53 + frame * 7) % 760)
  end
end
