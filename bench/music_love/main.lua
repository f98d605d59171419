-- The music benchmark's workload in LOVE: love.audio.newSource(file, "stream") for the piece and
-- 32 looping static sources for the effects, measured as the host's game is (music_measure.lua).
local measure = require("music_measure")

local sources = {}
local step = measure.run("love", function()
  local fx = love.audio.newSource("fx.wav", "static")
  for i = 1, 32 do
    local s = fx:clone()
    s:setLooping(true)
    s:setVolume(0.02)
    s:play()
    sources[#sources + 1] = s
  end
end, function()
  local music = love.audio.newSource("long.ogg", "stream")
  music:setLooping(true)
  music:play()
  sources[#sources + 1] = music
  return function(seconds) music:seek(seconds) end
end, 3)

function love.draw()
  local line = step(love.timer.getTime())
  if line then
    print(line)
    io.stdout:flush()
    love.event.quit()
  end
end
