-- The music benchmark's measuring, shared by the host's game and LOVE's (both LuaJIT). Three
-- phases of equal wall time: silence, then one streamed ten-minute piece with 32 looping
-- effects, then that again after a seek into the piece. For each: process CPU time (all threads:
-- the mixer, the stream refills) per second of wall time; and the resident memory before the
-- stream was opened (the effects are loaded first) and the most seen while it played. Frames
-- are paced to about 60 a second (a sleep), so that the drawing of unpaced frames does not
-- drown the sound's share.
local ffi = require("ffi")
ffi.cdef("int usleep(unsigned int usec);")
local m = {}

-- The host finds the shared measuring under data/, LOVE beside its main.lua.
local found, base = pcall(require, "data.bench_measure")
if not found then base = require("bench_measure") end
local function rss_kb() return base.status_kb("VmRSS") end

-- run(impl, effects, open, seconds) returns step(now_seconds), called once a frame; step returns
-- a result line when done. `effects` starts the effects; `open` starts the stream and returns a
-- function that seeks it.
function m.run(impl, effects, open, phase_seconds)
  local phase, t0, cpu0, frames = 0, nil, nil, 0
  local cpu_per_s, base_kb, peak_kb, seek = {}, nil, 0, nil
  return function(now)
    frames = frames + 1
    ffi.C.usleep(15000)
    if not t0 then t0, cpu0 = now, os.clock() return end
    if phase >= 1 then peak_kb = math.max(peak_kb, rss_kb()) end
    if now - t0 < phase_seconds then return end
    cpu_per_s[#cpu_per_s + 1] = (os.clock() - cpu0) / (now - t0)
    phase = phase + 1
    if phase == 1 then
      effects()
      collectgarbage() collectgarbage()
      base_kb = rss_kb()
      seek = open()
    elseif phase == 2 then
      seek(300)
    else
      -- What the sound adds per frame of a 60 Hz game, in CPU microseconds.
      local sound = (cpu_per_s[2] + cpu_per_s[3]) / 2 - cpu_per_s[1]
      return string.format("MUSICBENCH impl %s sound_us_per_frame %.1f silent_cpu_ms_per_s %.1f "
                           .. "stream_extra_kb %d", impl, sound * 1e6 / 60, cpu_per_s[1] * 1e3, peak_kb - base_kb)
    end
    t0, cpu0 = now, os.clock()
  end
end

return m
