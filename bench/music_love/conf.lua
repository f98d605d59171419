-- As bench/love_conf.lua, with sound: a window of the host's size without vsync.
function love.conf(t)
  t.window.width = 1024
  t.window.height = 768
  t.window.vsync = 0
  t.window.title = "LOVE bench"
  t.modules.joystick = false
  t.modules.physics = false
  t.modules.video = false
end
