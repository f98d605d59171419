-- The sprite benchmark's workload in LOVE: 10,000 love.graphics.draw(picture, x, y) per frame at
-- the same varying positions, 100 measured frames after 10 of warm-up, measured the same way.
-- The picture size ("4" or "32") is the argument after the game directory.
local SPRITES, WARMUP, MEASURED = 10000, 10, 100
local frame, cpu0, last_cpu = 0, nil, nil
local frame_cpu = {}
local size, picture = "4", nil

local function peak_kb()
  local f = io.open("/proc/self/status", "r")
  local s = f:read("*a")
  f:close()
  return tonumber(s:match("VmHWM:%s*(%d+)"))
end

local function median(t)
  local s = {}
  for i, v in ipairs(t) do s[i] = v end
  table.sort(s)
  return s[math.floor((#s + 1) / 2)]
end

function love.load(args)
  for _, a in ipairs(args or {}) do
    if a == "4" or a == "32" then size = a end
  end
  -- LOVE's default linear filtering, as the host's script textures have (tex:Draw sets no
  -- filter); drawn at 1:1 either way, but the sampler's cost is part of the fill.
  picture = love.graphics.newImage("sprite" .. size .. ".png")
end

function love.draw()
  frame = frame + 1
  local now = os.clock()
  if frame == WARMUP + 1 then cpu0 = now end
  if frame > WARMUP + 1 then frame_cpu[#frame_cpu + 1] = now - last_cpu end
  last_cpu = now
  if frame == WARMUP + MEASURED + 1 then
    local cpu = now - cpu0
    print(string.format("SPRITEBENCH impl love pixels %s frames %d cpu_us_per_sprite %.4f median_frame_us_per_sprite %.4f peak_kb %d",
                        size, MEASURED, cpu / (MEASURED * SPRITES) * 1e6, median(frame_cpu) / SPRITES * 1e6, peak_kb()))
    io.stdout:flush()
    love.event.quit()
    return
  end
  love.graphics.setColor(1, 1, 1, 1)
  local draw, img = love.graphics.draw, picture
  for i = 0, SPRITES - 1 do
    draw(img, (i * 37 + frame * 13) % 1000, (i * 53 + frame * 7) % 760)
  end
end
