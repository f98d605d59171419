-- Text benchmark game, run by bench/text_bench.sh as data/wrap.lua.
--   draw   20,000 "Hello" per frame at varying positions through one TextFrame (SetPosition and
--          Render per string) for 100 measured frames; logs a "TEXTBENCH draw ..." line with the
--          CPU time per draw (whole run and median frame) and the peak memory.
--   textdraw  the same 20,000 "Hello" a frame through Text_Draw (one call per string, the text
--          laid out once and found again each call); logs a "TEXTBENCH textdraw ..." line.
--   atlas  the time to build the first atlas of a size (the first layout of a text frame at a
--          new size), for several sizes; logs "TEXTBENCH atlas ..." lines.
dofile("data/bench_game.lua")
local measure = require("data.bench_measure")

local mode = "draw"
function wrap_init(...)
  mode = select(3, ...) or "draw"
end

local DRAWS, WARMUP, MEASURED = 20000 * measure.scale(), 10, 100
local frame = 0
local clock = measure.frames(WARMUP, MEASURED)
local text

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
  pixel_projection()
  gl.ClearColor(0, 0, 0, 1)
  gl.Clear("COLOR_BUFFER_BIT")
  if mode == "atlas" then
    if frame == 3 then time_atlases() done = true end
    return false
  end
  local cpu, median = clock()
  if cpu then
    print(measure.result("TEXTBENCH " .. mode .. " impl vex", "draw", "%.3f", MEASURED, DRAWS, cpu, median))
    done = true
    return false
  end
  if mode == "textdraw" then
    local Text_Draw = Text_Draw
    for i = 0, DRAWS - 1 do
      Text_Draw("Hello", (i * 37 + frame * 13) % 1000, (i * 53 + frame * 7) % 760)
    end
    return false
  end
  if not text then
    text = TextFrame_Make("Hello")
    Text_SetColor(text, 1, 1, 1, 1)
    text:UpdateSize(0, 0)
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
