-- The text benchmark's workload in LOVE: 20,000 love.graphics.print("Hello") per frame at the
-- same varying positions, 100 measured frames after 10 of warm-up, measured the same way.
local DRAWS, WARMUP, MEASURED = 20000, 10, 100
local frame, cpu0, last_cpu = 0, nil, nil
local frame_cpu = {}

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

-- The same font at the same pixel size as the host's default text (0.025 of 768 pixels).
function love.load()
  love.graphics.setFont(love.graphics.newFont("Sansation_Regular.ttf", 19))
end

function love.draw()
  frame = frame + 1
  local now = os.clock()
  if frame == WARMUP + 1 then cpu0 = now end
  if frame > WARMUP + 1 then frame_cpu[#frame_cpu + 1] = now - last_cpu end
  last_cpu = now
  if frame == WARMUP + MEASURED + 1 then
    local cpu = now - cpu0
    print(string.format("TEXTBENCH draw impl love frames %d cpu_us_per_draw %.3f median_frame_us_per_draw %.3f peak_kb %d",
                        MEASURED, cpu / (MEASURED * DRAWS) * 1e6, median(frame_cpu) / DRAWS * 1e6, peak_kb()))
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
