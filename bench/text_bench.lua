-- Text benchmark game, run by bench/text_bench.sh as data/wrap.lua.
--   draw   20,000 "Hello" per frame at varying positions through one TextFrame (SetPosition and
--          Render per string) for 100 measured frames; logs a "TEXTBENCH draw ..." line with the
--          CPU time per draw (whole run and median frame) and the peak memory.
--   atlas  the time to build the first atlas of a size (the first layout of a text frame at a
--          new size), for several sizes; logs "TEXTBENCH atlas ..." lines.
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

local mode = "draw"
function wrap_init(...)
  mode = select(3, ...) or "draw"
end

local DRAWS, WARMUP, MEASURED = 20000, 10, 100
local frame, cpu0, last_cpu = 0, nil, nil
local frame_cpu = {}
local text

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

local function setup_projection()
  gl.MatrixMode("PROJECTION")
  gl.LoadIdentity()
  gl.Ortho(0, 1024, 768, 0, -1, 1)
  gl.MatrixMode("MODELVIEW")
  gl.LoadIdentity()
  gl.ClearColor(0, 0, 0, 1)
  gl.Clear("COLOR_BUFFER_BIT")
end

local function time_atlases()
  -- Fractions of the 768-pixel window height: 11, 19, 38, 76 and 230 pixels.
  for _, size in ipairs({0.015, 0.025, 0.05, 0.1, 0.3}) do
    local t = TextFrame_Make("Hello")
    t:SetTextSize(size)
    local c = os.clock()
    t:UpdateSize(0, 0)
    local first = os.clock() - c
    local u = TextFrame_Make("Hello")
    u:SetTextSize(size)
    c = os.clock()
    u:UpdateSize(0, 0)
    local shared = os.clock() - c
    print(string.format("TEXTBENCH atlas pixels %d first_layout_ms %.3f shared_layout_ms %.4f",
                        math.floor(768 * size), first * 1e3, shared * 1e3))
  end
end

function render()
  frame = frame + 1
  setup_projection()
  if mode == "atlas" then
    if frame == 3 then time_atlases() done = true end
    return false
  end
  if not text then
    text = TextFrame_Make("Hello")
    Text_SetColor(text, 1, 1, 1, 1)
    text:UpdateSize(0, 0)
  end
  local now = os.clock()
  if frame == WARMUP + 1 then cpu0 = now end
  if frame > WARMUP + 1 then frame_cpu[#frame_cpu + 1] = now - last_cpu end
  last_cpu = now
  if frame == WARMUP + MEASURED + 1 then
    local cpu = now - cpu0
    print(string.format("TEXTBENCH draw impl vex frames %d cpu_us_per_draw %.3f median_frame_us_per_draw %.3f peak_kb %d",
                        MEASURED, cpu / (MEASURED * DRAWS) * 1e6, median(frame_cpu) / DRAWS * 1e6, peak_kb()))
    done = true
    return false
  end
  local SetPosition, Render = text.SetPosition, text.Render
  for i = 0, DRAWS - 1 do
    local x = (i * 37 + frame * 13) % 1000
    local y = (i * 53 + frame * 7) % 760
    SetPosition(text, x, y, 0, 0, 1023, 767)
    Render(text)
  end
  return false
end
