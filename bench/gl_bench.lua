-- Benchmark game for the gl table, run by bench/gl_bench.sh as data/wrap.lua.
-- Mode (first script argument after the program name):
--   calls  gl.Vertex(x, y) inside Begin/End against glVertex2d called through LuaJIT's
--          FFI in this same process; logs "GLBENCH calls ..." lines.
--   rect   20,000 (times the benchmark's scale) gl.Rect per frame; vertex: Begin, four
--          gl.Vertex, End per rectangle. Logs "GLBENCH frames ... cpu_us_per_rect ..." over 300
--          measured frames (100 when scaled), with the CPU time of the median frame per
--          rectangle (less disturbed by other load) and the peak memory.
dofile("data/bench_game.lua")
local measure = require("data.bench_measure")

local mode = "calls"
function wrap_init(...)
  mode = select(3, ...) or "calls"
end

local RECTS, WARMUP = 20000 * measure.scale(), 10
local MEASURED = measure.scale() > 1 and 100 or 300
local frame = 0
local clock = measure.frames(WARMUP, MEASURED)

local function setup_projection()
  pixel_projection()
  gl.Disable("TEXTURE_2D")
  gl.Disable("BLEND")
  gl.Color(1, 1, 1)
end

-- Rectangle i of a frame: 3 x 3 pixels on a 4-pixel grid of 250 columns.
local function draw_rects()
  local Rect = gl.Rect
  for i = 0, RECTS - 1 do
    local x = (i % 250) * 4
    local y = math.floor(i / 250) * 4
    Rect(x, y, x + 3, y + 3)
  end
end

local function draw_vertices()
  local Begin, Vertex, End = gl.Begin, gl.Vertex, gl.End
  for i = 0, RECTS - 1 do
    local x = (i % 250) * 4
    local y = math.floor(i / 250) * 4
    Begin("QUADS")
    Vertex(x, y)
    Vertex(x + 3, y)
    Vertex(x + 3, y + 3)
    Vertex(x, y + 3)
    End()
  end
end

local function time_calls()
  local ffi = require("ffi")
  ffi.cdef("void glVertex2d(double x, double y);")
  local libgl = ffi.load("libGL.so.1")
  local N = 4000000
  local Begin, Vertex, End = gl.Begin, gl.Vertex, gl.End
  local best_lua, best_ffi = math.huge, math.huge
  for round = 1, 5 do
    -- Points outside the view: OpenGL takes every vertex and clips them all.
    local t = os.clock()
    Begin("POINTS")
    for i = 1, N do Vertex(-10, -10 - (i % 7)) end
    End()
    gl.Finish()
    best_lua = math.min(best_lua, os.clock() - t)
    local f = libgl.glVertex2d
    t = os.clock()
    Begin("POINTS")
    for i = 1, N do f(-10, -10 - (i % 7)) end
    End()
    gl.Finish()
    best_ffi = math.min(best_ffi, os.clock() - t)
  end
  print(string.format("GLBENCH calls gl.Vertex %.1f ns/call (%.1f M/s), FFI glVertex2d %.1f ns/call (%.1f M/s), ratio %.2f",
                      best_lua / N * 1e9, N / best_lua / 1e6, best_ffi / N * 1e9, N / best_ffi / 1e6,
                      best_lua / best_ffi))
end

function render()
  frame = frame + 1
  setup_projection()
  if mode == "calls" then
    if frame == 3 then time_calls() done = true end
    return false
  end
  local cpu, median = clock()
  if cpu then
    print(string.format("GLBENCH frames %d mode %s cpu_s %.3f cpu_us_per_rect %.3f median_frame_us_per_rect %.3f peak_kb %d",
                        MEASURED, mode, cpu, cpu / (MEASURED * RECTS) * 1e6, median / RECTS * 1e6, measure.peak_kb()))
    done = true
    return false
  end
  if mode == "rect" then draw_rects() else draw_vertices() end
  return false
end
