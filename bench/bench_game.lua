-- What every benchmark game of the host does alike: the entry points it needs but does not use,
-- and drawing in window pixels. A game loads this file first (dofile("data/bench_game.lua")) and
-- then defines wrap_init and render; the host ends once the game sets the global done.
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

-- Coordinates in pixels of the host's 1024 x 768 window, y down.
function pixel_projection()
  gl.MatrixMode("PROJECTION")
  gl.LoadIdentity()
  gl.Ortho(0, 1024, 768, 0, -1, 1)
  gl.MatrixMode("MODELVIEW")
  gl.LoadIdentity()
end
