-- Music benchmark game, run by bench/music_bench.sh as data/wrap.lua: see data/music_measure.lua.
dofile("data/bench_game.lua")
local measure = require("data.music_measure")

local sources, now = {}, 0
local step = measure.run("vex", function()
  for i = 1, 32 do
    local fx = Sound_Load("fx.wav")
    fx:SetLooping(true)
    fx:SetVolume(0.02)
    fx:Play()
    sources[#sources + 1] = fx
  end
end, function()
  local music = Sound_Stream("long.ogg")
  music:SetLooping(true)
  music:Play()
  sources[#sources + 1] = music
  return function(seconds) music:Seek(seconds) end
end, 3)

function wrap_init() end
function render()
  local line = step(now)
  if line then
    print(line)
    done = true
  end
  return false
end
local loop = UI_Loop
function UI_Loop(ms)
  now = now + ms / 1000
  loop(ms)
end
