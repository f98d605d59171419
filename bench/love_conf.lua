-- The LOVE side of the benchmarks (copied as conf.lua beside their main.lua): a window of the
-- host's size without vsync, and no modules the workloads do not use.
function love.conf(t)
  t.window.width = 1024
  t.window.height = 768
  t.window.vsync = 0
  t.window.title = "LOVE bench"
  t.modules.audio = false
  t.modules.sound = false
  t.modules.joystick = false
  t.modules.physics = false
  t.modules.video = false
end
