-- Measuring for the benchmark games, of the host and of LOVE alike (both run LuaJIT):
--   local measure = require("data.bench_measure")   -- the host (from the game directory)
--   local measure = require("bench_measure")        -- LOVE
-- Time is process CPU time (os.clock: all threads of the process), so other load on the
-- machine disturbs the figures less than wall time would.
local measure = {}

-- How many times its default size a workload is (BENCH_SCALE, set by the benchmark scripts:
-- larger on the no-op GL driver, where frames are cheap and start-up would otherwise weigh).
function measure.scale()
  return tonumber(os.getenv("BENCH_SCALE") or "") or 1
end

-- A memory figure of this process from /proc/self/status ("VmRSS", "VmHWM"), in KiB.
function measure.status_kb(field)
  local f = io.open("/proc/self/status", "r")
  local s = f:read("*a")
  f:close()
  return tonumber(s:match(field .. ":%s*(%d+)"))
end

-- The peak resident memory of this process so far (VmHWM), in KiB.
function measure.peak_kb() return measure.status_kb("VmHWM") end

function measure.median(t)
  local s = {}
  for i, v in ipairs(t) do s[i] = v end
  table.sort(s)
  return s[math.floor((#s + 1) / 2)]
end

-- A clock for `warmup` frames and then `measured` ones, called once a frame before its drawing.
-- Each measured frame runs from one call to the next. The call after the last measured frame
-- returns the CPU seconds of all of them and of the median one; every other call returns nil.
function measure.frames(warmup, measured)
  local frame, cpu0, last_cpu = 0, nil, nil
  local frame_cpu = {}
  return function()
    frame = frame + 1
    local now = os.clock()
    if frame == warmup + 1 then cpu0 = now end
    if frame > warmup + 1 then frame_cpu[#frame_cpu + 1] = now - last_cpu end
    last_cpu = now
    if frame == warmup + measured + 1 then return now - cpu0, measure.median(frame_cpu) end
  end
end

-- The result line of `frames` measured frames of `count` pieces each (sprites, draws):
--   "<head> frames N cpu_us_per_<piece> X median_frame_us_per_<piece> Y peak_kb K"
-- with the CPU microseconds per piece over the whole run (X) and in the median frame (Y), both
-- in the format `figure` ("%.3f").
function measure.result(head, piece, figure, frames, count, cpu, median)
  return string.format("%s frames %d cpu_us_per_%s " .. figure .. " median_frame_us_per_%s " .. figure .. " peak_kb %d",
                       head, frames, piece, cpu / (frames * count) * 1e6, piece, median / count * 1e6,
                       measure.peak_kb())
end

return measure
