-- Sprite benchmark game, run by bench/sprite_bench.sh as data/wrap.lua, with the picture size
-- as its argument ("4" or "32": data/sprite4.png or data/sprite32.png).
-- 10,000 tex:Draw(x, y) per frame at varying positions for 100 measured frames after 10 of
-- warm-up; logs a "SPRITEBENCH ..." line with the CPU time per sprite (whole run and median
-- frame, process CPU time of all threads) and the peak memory.
function generic_wrap(f, ...)
  local results = {xpcall(f, function(e) return debug.traceback(tostring(e), 2) end, ...)}
  if not results[1] then error(results[2], 0) end
  return unpack(results, 2, table.maxn(results))
end
function de_fuckshit(s) end
function fuckshit() return nil end
function UI_Key(name, char, kind) end
function gcstep() end
function UI_Loop(ms) if done then TriggerExit() end end

local size = "4"
local picture
function wrap_init(...)
  size = select(3, ...) or "4"
  picture = Texture("sprite" .. size)
  if not picture then error("no data/sprite" .. size .. ".png") end
end

local SPRITES, WARMUP, MEASURED = 10000, 10, 100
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

function render()
  frame = frame + 1
  gl.MatrixMode("PROJECTION")
  gl.LoadIdentity()
  gl.Ortho(0, 1024, 768, 0, -1, 1)
  gl.MatrixMode("MODELVIEW")
  gl.LoadIdentity()
  gl.ClearColor(0, 0, 0, 1)
  gl.Clear("COLOR_BUFFER_BIT")
  local now = os.clock()
  if frame == WARMUP + 1 then cpu0 = now end
  if frame > WARMUP + 1 then frame_cpu[#frame_cpu + 1] = now - last_cpu end
  last_cpu = now
  if frame == WARMUP + MEASURED + 1 then
    local cpu = now - cpu0
    print(string.format("SPRITEBENCH impl vex pixels %s frames %d cpu_us_per_sprite %.4f median_frame_us_per_sprite %.4f peak_kb %d",
                        size, MEASURED, cpu / (MEASURED * SPRITES) * 1e6, median(frame_cpu) / SPRITES * 1e6, peak_kb()))
    done = true
    return false
  end
  gl.Color(1, 1, 1, 1)
  local tex, Draw = picture, picture.Draw
  for i = 0, SPRITES - 1 do
    Draw(tex, (i * 37 + frame * 13) % 1000, (i * 53 + frame * 7) % 760)
  end
  return false
end
