-- Fallback bootstrap, run when data/wrap.lua is missing or fails to load.
-- It keeps the host alive with the test pattern so that the log can be read in peace.

function generic_wrap(f, ...)
  if type(f) ~= "function" then
    error("entry point is not a function (" .. type(f) .. ")", 0)
  end
  local results = {xpcall(f, function(e) return debug.traceback(tostring(e), 2) end, ...)}
  if not results[1] then error(results[2], 0) end
  return unpack(results, 2, table.maxn(results))
end

function wrap_init(...)
  print("fallback bootstrap: data/wrap.lua could not be run")
end
function de_fuckshit(state) end
function fuckshit() return nil end
function UI_Loop(ms) end
function gcstep() collectgarbage("step") end
function UI_Key(name, char, kind) end
function render() return true end
