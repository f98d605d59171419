-- VEX demo game.
-- The host calls every entry point through generic_wrap, so errors arrive here first and
-- leave with a traceback.

function generic_wrap(f, ...)
  local results = {xpcall(f, function(e) return debug.traceback(tostring(e), 2) end, ...)}
  if not results[1] then error(results[2], 0) end
  return unpack(results, 2, table.maxn(results))
end

local elapsed, frames, clock_ms = 0, 0, 0
local state = {runs = 0}

function wrap_init(...)
  local args = {...}
  print("demo: started with " .. #args .. " arguments: " .. table.concat(args, " "))
  print("demo: screen " .. GetScreenX() .. "x" .. GetScreenY())
end

function de_fuckshit(saved)
  state.runs = tonumber(saved) or 0
  print("demo: restarted, run " .. state.runs)
end

function fuckshit()
  return tostring(state.runs + 1)
end

function UI_Loop(ms)
  elapsed = elapsed + ms
  clock_ms = clock_ms + ms
  frames = frames + 1
  if elapsed >= 5000 then
    print(string.format("demo: %.1f frames per second", frames * 1000 / elapsed))
    elapsed, frames = 0, 0
  end
end

function gcstep()
  collectgarbage("step")
end

function UI_Key(name, char, kind)
  if name == "escape" and kind == "press" then TriggerExit() end
end

function render()
  -- Without the gl table the host's test pattern shows that drawing works.
  if not gl or not gl.Begin then return true end
  local t = clock_ms / 1000
  local w, h = GetScreenX(), GetScreenY()
  gl.ClearColor(0.05, 0.07, 0.12, 1)
  gl.Clear("COLOR_BUFFER_BIT")
  gl.Begin("QUADS")
  for i = 0, 11 do
    local a = t * 0.8 + i * math.pi / 6
    local x, y = w / 2 + math.cos(a) * 250, h / 2 + math.sin(a) * 250
    local s = 30 + 10 * math.sin(t * 2 + i)
    gl.Color(0.5 + 0.5 * math.cos(a), 0.5 + 0.5 * math.sin(a), 0.8, 1)
    gl.Vertex(x - s, y - s)
    gl.Vertex(x + s, y - s)
    gl.Vertex(x + s, y + s)
    gl.Vertex(x - s, y + s)
  end
  gl.End()
end
