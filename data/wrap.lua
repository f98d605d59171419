-- Comet Catcher, the VEX demo game.
--
-- Fly the ship with the arrow keys (or W A S D, or a gamepad's left stick or arrows), catch the
-- falling crystals, dodge the rocks. Enter or Space (a gamepad's A or Start) starts, P (Start)
-- pauses, B shows the performance bar, Escape (Back) leaves a game (and quits from the title
-- screen), F12 restarts the scripts: the game goes on where it was, because the
-- whole game state is handed over as text through fuckshit / de_fuckshit.
--
-- Arguments after the host's options reach wrap_init:
--   play        start playing at once instead of showing the title screen
--   autopilot   the computer flies the ship
--   seed=N      seed of the game's random numbers (spawn places, speeds, sparks)
--   showcase    play with the autopilot from a fixed seed and stop at one moment of play; the
--               picture of the README is taken of that moment
--
-- The simulation runs in fixed 10 ms steps with its own random generator kept in the state, so
-- a game goes the same way however fast the frames come, and on after a restart exactly as it
-- would have gone without one.

function generic_wrap(f, ...)
  local results = {xpcall(f, function(e) return debug.traceback(tostring(e), 2) end, ...)}
  if not results[1] then error(results[2], 0) end
  return unpack(results, 2, table.maxn(results))
end

local W, H = GetScreenX(), GetScreenY()
local STEP_MS = 10
local SHIP_SPEED = 430          -- pixels per second
local SHIP_TOP, SHIP_BOTTOM = H * 0.45, H - 50
local CATCH_DISTANCE = 30
-- The showcase stops a moment after the first catch from this game time on (sparks in the air),
-- or at the latest at the second time.
local SHOWCASE_FROM_MS, SHOWCASE_LATEST_MS = 6000, 12000
local SHOWCASE_SEED = 20240

-- ----- State -----
-- Everything that makes up a game lives in this one table of plain data, so that it can be
-- written out as text and read back by the next scripts.

local state

local function new_state(seed)
  return {
    version = 1,
    mode = "title",           -- "title", "play" or "over"
    paused = false,
    score = 0, best = 0, lives = 3, level = 1,
    clock = 0,                -- game time in ms; stands still while paused
    scroll = 0,               -- how far the star field has moved
    rng = seed,
    ship = {x = W / 2, y = SHIP_BOTTOM - 40, inv = 0, trail = 0},
    gems = {}, rocks = {}, sparks = {},
    gem_timer = 0, rock_timer = 2500, first_gem = true, last_catch = -1000,
    banner = "", banner_ms = 0,
    perfbar = false,
    autopilot = false,
    showcase = false, frozen = false,
  }
end

-- Park-Miller minimal standard generator; exact in doubles.
local function rand()
  state.rng = (state.rng * 16807) % 2147483647
  return state.rng / 2147483647
end

local function rand_range(a, b) return a + (b - a) * rand() end

-- ----- Saving and restoring the state as text -----

local function serialize(v, out)
  local t = type(v)
  if t == "number" then
    out[#out + 1] = string.format("%.17g", v)
  elseif t == "boolean" then
    out[#out + 1] = tostring(v)
  elseif t == "string" then
    out[#out + 1] = string.format("%q", v)
  elseif t == "table" then
    out[#out + 1] = "{"
    local n = #v
    for i = 1, n do
      serialize(v[i], out)
      out[#out + 1] = ","
    end
    local keys = {}
    for k in pairs(v) do
      if not (type(k) == "number" and k >= 1 and k <= n and k % 1 == 0) then keys[#keys + 1] = k end
    end
    table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
    for _, k in ipairs(keys) do
      out[#out + 1] = "["
      serialize(k, out)
      out[#out + 1] = "]="
      serialize(v[k], out)
      out[#out + 1] = ","
    end
    out[#out + 1] = "}"
  else
    error("cannot save a " .. t .. " value")
  end
end

local function state_text(s)
  local out = {}
  serialize(s, out)
  return table.concat(out)
end

local function read_state(text)
  local chunk = loadstring("return " .. text, "saved state")
  if not chunk then return nil end
  setfenv(chunk, {})  -- the text is data: it can reach no globals
  local ok, s = pcall(chunk)
  if ok and type(s) == "table" and s.version == 1 then return s end
  return nil
end

-- One line that says where the game stands; the log shows it on every save and restore.
local function summary(s)
  return string.format("mode=%s paused=%s score=%d lives=%d level=%d ship=%.2f,%.2f gems=%d rocks=%d clock=%d",
                       s.mode, tostring(s.paused), s.score, s.lives, s.level, s.ship.x, s.ship.y, #s.gems,
                       #s.rocks, s.clock)
end

-- ----- Pictures, sounds and text -----

local tex = {}
local text = {}
local stars = {}           -- the star field: fixed places, only the scroll moves them
local restored = false     -- set by de_fuckshit, cleared by the first frame drawn after it
local sim_ms = 0           -- milliseconds not yet simulated
local fps_ms, fps_frames = 0, 0
local steering_before = false  -- a steering key was held in the previous frame

local function load_pictures()
  for _, name in ipairs({"ship", "gem", "rock", "spark", "heart"}) do
    tex[name] = Texture(name)
    if not tex[name] then
      error("picture data/" .. name .. ".png is missing; scripts/make_assets.py makes it")
    end
  end
end

local function make_label(s, size, r, g, b, a)
  local f = TextFrame_Make(s)
  f:SetTextSize(size)
  Text_SetColor(f, r, g, b, a or 1)
  return f
end

local function make_text()
  text.title = make_label("COMET CATCHER", 0.11, 1, 0.85, 0.3)
  text.tagline = make_label("Catch the crystals. Dodge the rocks.", 0.04, 0.75, 0.9, 1)
  text.controls1 = make_label("Arrow keys or W A S D: fly", 0.03, 0.8, 0.8, 0.85)
  text.controls2 = make_label("P: pause    B: performance bar    F12: restart the scripts", 0.03, 0.8, 0.8, 0.85)
  text.controls3 = make_label("Escape: leave the game, or quit from here", 0.03, 0.8, 0.8, 0.85)
  text.start = make_label("Press Enter or Space to start", 0.045, 1, 1, 1)
  text.best = make_label("", 0.035, 1, 0.85, 0.3)
  text.score = make_label("", 0.045, 1, 1, 1)
  text.level = make_label("", 0.035, 0.75, 0.9, 1)
  text.banner = make_label("", 0.08, 1, 0.85, 0.3)
  text.paused = make_label("PAUSED", 0.1, 1, 1, 1)
  text.paused_help = make_label("P: resume    Escape: back to the title", 0.035, 0.85, 0.85, 0.9)
  text.over = make_label("GAME OVER", 0.11, 1, 0.35, 0.3)
  text.final = make_label("", 0.05, 1, 1, 1)
  text.over_help = make_label("Enter: play again    Escape: title", 0.035, 0.85, 0.85, 0.9)
end

-- Lays a text frame out and draws it with its top at y; align 0 puts its left edge at x, 0.5
-- its middle, 1 its right edge.
local function draw_text(f, x, y, align)
  f:UpdateSize(W, H)
  local left = math.floor(x - f:GetWidth() * (align or 0))
  f:SetPosition(left, math.floor(y), 0, 0, W - 1, H - 1)
  f:Render()
end

local function make_stars()
  local seed = 777
  for i = 1, 140 do
    seed = (seed * 16807) % 2147483647
    local x = seed / 2147483647 * W
    seed = (seed * 16807) % 2147483647
    local y = seed / 2147483647 * H
    local layer = 1 + i % 3
    stars[i] = {x = x, y = y, speed = layer * 0.5, size = 4 + layer * 3, bright = 0.4 + layer * 0.2}
  end
end

local function sound(name, volume)
  PlaySound_Core(name, volume or 0.7)
end

-- Background music, streamed and looping, kept soft under the effects.
local music
local function start_music()
  music = Sound_Stream("data/music.wav")
  if not music then return end
  music:SetLooping(true)
  music:SetVolume(0.15)
  music:Play()
  print("demo: music playing")
end

-- The best score lives in the game's save directory, from one run to the next.
local function load_best()
  return tonumber(Save_Read("best.txt") or "") or 0
end

local function save_best()
  local best = math.max(state.best, state.score)
  if best <= load_best() then return end
  local ok, why = Save_Write("best.txt", tostring(best))
  print(ok and ("demo: best score " .. best .. " saved") or ("demo: best score not saved: " .. why))
end

-- ----- The game -----

local function add_sparks(x, y, n, speed, r, g, b, life)
  for _ = 1, n do
    local a = rand() * 2 * math.pi
    local v = speed * (0.3 + 0.7 * rand())
    local l = life * (0.6 + 0.4 * rand())
    state.sparks[#state.sparks + 1] = {x = x, y = y, vx = math.cos(a) * v, vy = math.sin(a) * v, life = l, max = l,
                                       r = r, g = g, b = b, size = 14 + 18 * rand()}
  end
end

local function start_game()
  local best, perfbar, seed = state.best, state.perfbar, state.rng
  local autopilot, showcase = state.autopilot, state.showcase
  state = new_state(seed)
  state.best, state.perfbar, state.autopilot, state.showcase = best, perfbar, autopilot, showcase
  state.mode = "play"
  sound("start")
  print("demo: game started")
end

local function to_title()
  state.best = math.max(state.best, state.score)
  save_best()
  state.mode = "title"
  state.paused = false
  state.gems, state.rocks = {}, {}
  state.showcase, state.frozen = false, false  -- the next game is a real one
  print("demo: title screen")
end

local function set_paused(p)
  if state.paused == p then return end
  state.paused = p
  sound("pause", 0.5)
  if music then
    if p then music:Pause() else music:Play() end
  end
  print(p and "demo: paused" or "demo: resumed")
end

-- The autopilot steers for the nearest crystal it can still reach and away from rocks that
-- would hit the ship soon.
local function autopilot_input()
  local ship = state.ship
  local target, best_y = nil, -1e9
  for _, g in ipairs(state.gems) do
    local frames_left = (ship.y - g.y) / g.vy
    if g.y < ship.y and g.y > best_y and math.abs(g.x - ship.x) / SHIP_SPEED <= frames_left + 0.3 then
      target, best_y = g, g.y
    end
  end
  local dx = 0
  if target then
    if target.x > ship.x + 6 then dx = 1 elseif target.x < ship.x - 6 then dx = -1 end
  end
  for _, r in ipairs(state.rocks) do
    local ahead = ship.y - r.y
    if ahead > -r.size * 0.5 and ahead < 260 and math.abs(r.x - ship.x) < r.size * 0.45 + 40 then
      dx = (r.x > ship.x) and -1 or 1
    end
  end
  return dx, 0
end

local function player_input()
  local dx, dy = 0, 0
  if IsKeyDownFrame("arrow_left") or IsKeyDownFrame("a") then dx = dx - 1 end
  if IsKeyDownFrame("arrow_right") or IsKeyDownFrame("d") then dx = dx + 1 end
  if IsKeyDownFrame("arrow_up") or IsKeyDownFrame("w") then dy = dy - 1 end
  if IsKeyDownFrame("arrow_down") or IsKeyDownFrame("s") then dy = dy + 1 end
  -- Any gamepad steers too: the left stick as far as it is pushed, or the pad's arrows.
  for i = 1, Gamepad_Count() do
    dx = dx + Gamepad_Axis(i, "leftx")
    dy = dy + Gamepad_Axis(i, "lefty")
    if Gamepad_IsDown(i, "dpleft") then dx = dx - 1 end
    if Gamepad_IsDown(i, "dpright") then dx = dx + 1 end
    if Gamepad_IsDown(i, "dpup") then dy = dy - 1 end
    if Gamepad_IsDown(i, "dpdown") then dy = dy + 1 end
  end
  return math.max(-1, math.min(1, dx)), math.max(-1, math.min(1, dy))
end

-- Gamepad buttons act as the keys: A as Enter, Start as Enter (P while playing), Back as Escape.
local function gamepad_buttons()
  for i = 1, Gamepad_Count() do
    if Gamepad_WasPressed(i, "a") then UI_Key("enter", "\r", "press") end
    if Gamepad_WasPressed(i, "start") then
      if state.mode == "play" then UI_Key("p", "p", "press") else UI_Key("enter", "\r", "press") end
    end
    if Gamepad_WasPressed(i, "back") then UI_Key("escape", "\27", "press") end
  end
end

local function spawn()
  local lv = state.level
  state.gem_timer = state.gem_timer - STEP_MS
  if state.gem_timer <= 0 then
    -- The first crystal of a game falls straight onto the ship: a first catch for free.
    local x = state.first_gem and state.ship.x or rand_range(40, W - 40)
    state.first_gem = false
    state.gems[#state.gems + 1] = {x = x, y = -20, vy = 150 + 15 * lv + 60 * rand(), spin = rand() * 6}
    state.gem_timer = math.max(350, 900 - 60 * lv) + 400 * rand()
  end
  state.rock_timer = state.rock_timer - STEP_MS
  if state.rock_timer <= 0 then
    state.rocks[#state.rocks + 1] = {x = rand_range(30, W - 30), y = -50, vx = rand_range(-40, 40),
                                     vy = 170 + 25 * lv + 100 * rand(), size = rand_range(44, 84),
                                     angle = rand() * 6.28, turn = rand_range(-2, 2)}
    state.rock_timer = math.max(450, 1400 - 120 * lv) + 600 * rand()
  end
end

local function step(dx, dy)
  local dt = STEP_MS / 1000
  local ship = state.ship
  state.clock = state.clock + STEP_MS
  state.scroll = state.scroll + dt * 60 * (1 + 0.15 * state.level)
  if state.banner_ms > 0 then state.banner_ms = state.banner_ms - STEP_MS end

  if state.mode == "play" then
    ship.x = math.min(W - 36, math.max(36, ship.x + dx * SHIP_SPEED * dt))
    ship.y = math.min(SHIP_BOTTOM, math.max(SHIP_TOP, ship.y + dy * SHIP_SPEED * dt))
    if ship.inv > 0 then ship.inv = ship.inv - STEP_MS end
    ship.trail = ship.trail - STEP_MS
    if ship.trail <= 0 then
      ship.trail = 20
      for _, ex in ipairs({-6, 6}) do
        state.sparks[#state.sparks + 1] = {x = ship.x + ex + rand_range(-2, 2), y = ship.y + 28, vx = rand_range(-15, 15),
                                           vy = rand_range(120, 200), life = 300, max = 300,
                                           r = 1, g = 0.55, b = 0.15, size = 16}
      end
    end
    spawn()
  end

  for i = #state.gems, 1, -1 do
    local g = state.gems[i]
    g.y = g.y + g.vy * dt
    g.spin = g.spin + dt * 2
    local caught = state.mode == "play" and math.abs(g.x - ship.x) < CATCH_DISTANCE and
                   math.abs(g.y - ship.y) < CATCH_DISTANCE
    if caught then
      table.remove(state.gems, i)
      state.score = state.score + 10
      state.last_catch = state.clock
      add_sparks(g.x, g.y, 14, 220, 0.4, 0.9, 1, 450)
      sound("pickup", 0.6)
      print(string.format("demo: crystal caught, score=%d", state.score))
      if state.score >= state.level * 100 then
        state.level = state.level + 1
        state.banner, state.banner_ms = "Level " .. state.level, 1500
        sound("levelup", 0.6)
        print(string.format("demo: level %d", state.level))
      end
    elseif g.y > H + 30 then
      table.remove(state.gems, i)
    end
  end

  for i = #state.rocks, 1, -1 do
    local r = state.rocks[i]
    r.x = r.x + r.vx * dt
    r.y = r.y + r.vy * dt
    r.angle = r.angle + r.turn * dt
    local d = math.sqrt((r.x - ship.x) ^ 2 + (r.y - ship.y) ^ 2)
    if state.mode == "play" and ship.inv <= 0 and d < r.size * 0.4 + 18 then
      table.remove(state.rocks, i)
      state.lives = state.lives - 1
      ship.inv = 1500
      add_sparks(r.x, r.y, 30, 300, 1, 0.6, 0.2, 700)
      add_sparks(ship.x, ship.y, 12, 180, 0.8, 0.85, 1, 500)
      sound("hit", 0.8)
      print(string.format("demo: hit by a rock, lives=%d", state.lives))
      if state.lives <= 0 then
        state.mode = "over"
        state.best = math.max(state.best, state.score)
        save_best()
        add_sparks(ship.x, ship.y, 40, 350, 1, 0.8, 0.3, 900)
        sound("gameover", 0.8)
        print(string.format("demo: game over, score=%d", state.score))
      end
    elseif r.y > H + 60 or r.x < -80 or r.x > W + 80 then
      table.remove(state.rocks, i)
    end
  end

  for i = #state.sparks, 1, -1 do
    local p = state.sparks[i]
    p.life = p.life - STEP_MS
    if p.life <= 0 then
      table.remove(state.sparks, i)
    else
      p.x, p.y = p.x + p.vx * dt, p.y + p.vy * dt
      p.vx, p.vy = p.vx * 0.985, p.vy * 0.985
    end
  end
end

-- ----- Drawing -----

local function quad(x, y, size, angle, r, g, b, a)
  local h = size / 2
  local c, s = math.cos(angle) * h, math.sin(angle) * h
  gl.Color(r, g, b, a)
  gl.TexCoord(0, 0) gl.Vertex(x - c + s, y - s - c)
  gl.TexCoord(1, 0) gl.Vertex(x + c + s, y + s - c)
  gl.TexCoord(1, 1) gl.Vertex(x + c - s, y + s + c)
  gl.TexCoord(0, 1) gl.Vertex(x - c - s, y - s + c)
end

local function begin_sprites(t, additive)
  t:SetTexture()
  gl.TexParameter("TEXTURE_2D", "TEXTURE_MAG_FILTER", "LINEAR")
  -- Scaled sprites would otherwise pick up the opposite edge of the picture along their border.
  gl.TexParameter("TEXTURE_2D", "TEXTURE_WRAP_S", "CLAMP")
  gl.TexParameter("TEXTURE_2D", "TEXTURE_WRAP_T", "CLAMP")
  gl.BlendFunc("SRC_ALPHA", additive and "ONE" or "ONE_MINUS_SRC_ALPHA")
  gl.Begin("QUADS")
end

local function end_sprites()
  gl.End()
  gl.BlendFunc("SRC_ALPHA", "ONE_MINUS_SRC_ALPHA")
  SetNoTexture()
end

local function draw_world()
  begin_sprites(tex.spark, true)
  for _, st in ipairs(stars) do
    local y = (st.y + state.scroll * st.speed) % (H + 20) - 10
    quad(st.x, y, st.size, 0, 0.8, 0.85, 1, st.bright)
  end
  end_sprites()

  begin_sprites(tex.gem)
  for _, g in ipairs(state.gems) do
    quad(g.x, g.y, 34 + 4 * math.sin(g.spin * 3), 0, 1, 1, 1, 1)
  end
  end_sprites()
  begin_sprites(tex.spark, true)
  for _, g in ipairs(state.gems) do
    quad(g.x, g.y, 60, 0, 0.3, 0.8, 1, 0.35)
  end
  end_sprites()

  begin_sprites(tex.rock)
  for _, r in ipairs(state.rocks) do
    quad(r.x, r.y, r.size, r.angle, 1, 1, 1, 1)
  end
  end_sprites()

  begin_sprites(tex.spark, true)
  for _, p in ipairs(state.sparks) do
    local f = p.life / p.max
    quad(p.x, p.y, p.size * (0.5 + 0.5 * f), 0, p.r, p.g, p.b, f)
  end
  end_sprites()

  local ship = state.ship
  local blink = ship.inv > 0 and math.floor(ship.inv / 100) % 2 == 0
  if state.mode == "play" and not blink then
    begin_sprites(tex.ship)
    quad(ship.x, ship.y, 64, 0, 1, 1, 1, 1)
    end_sprites()
  end
end

local function draw_hud()
  text.score:SetText("Score " .. state.score)
  draw_text(text.score, 20, 14, 0)
  if state.best > 0 then
    text.best:SetText("Best " .. math.max(state.best, state.score))
    draw_text(text.best, 20, 56, 0)
  end
  text.level:SetText("Level " .. state.level)
  draw_text(text.level, W / 2, 18, 0.5)
  begin_sprites(tex.heart)
  for i = 1, state.lives do
    quad(W - 20 - i * 30, 32, 26, 0, 1, 1, 1, 1)
  end
  end_sprites()
  if state.banner_ms > 0 then
    text.banner:SetText(state.banner)
    draw_text(text.banner, W / 2, H * 0.3, 0.5)
  end
end

local function dim(a)
  SetNoTexture()
  gl.Color(0, 0, 0.05, a)
  gl.Rect(0, 0, W, H)
end

local function draw_title()
  begin_sprites(tex.ship)
  quad(W / 2, H * 0.5 + 8 * math.sin(state.clock / 400), 128, 0, 1, 1, 1, 1)
  end_sprites()
  draw_text(text.title, W / 2, H * 0.12, 0.5)
  draw_text(text.tagline, W / 2, H * 0.27, 0.5)
  if math.floor(state.clock / 600) % 2 == 0 then draw_text(text.start, W / 2, H * 0.64, 0.5) end
  draw_text(text.controls1, W / 2, H * 0.75, 0.5)
  draw_text(text.controls2, W / 2, H * 0.80, 0.5)
  draw_text(text.controls3, W / 2, H * 0.85, 0.5)
  if state.best > 0 then
    text.best:SetText("Best score " .. state.best)
    draw_text(text.best, W / 2, H * 0.92, 0.5)
  end
end

-- ----- Entry points -----

function wrap_init(...)
  local args = {...}
  -- The host's generator, not the clock: a recorded game replays with the same seed.
  local seed = math.random(2147483646)
  local play, autopilot, showcase = false, false, false
  for i = 3, #args do  -- "cygwin" and the program come first
    local a = args[i]
    if a == "play" then play = true
    elseif a == "autopilot" then autopilot = true
    elseif a == "showcase" then showcase = true
    elseif a:match("^seed=%d+$") then seed = tonumber(a:sub(6)) % 2147483646 + 1
    end
  end
  if showcase then play, autopilot, seed = true, true, SHOWCASE_SEED end
  load_pictures()
  make_text()
  make_stars()
  state = new_state(seed)
  state.autopilot, state.showcase = autopilot, showcase
  state.best = load_best()
  if state.best > 0 then print("demo: best score " .. state.best .. " remembered") end
  start_music()
  if play then start_game() end
  print("demo: Comet Catcher ready, " .. summary(state))
end

function fuckshit(why)
  -- The host's replay ring asks for the state every few seconds ("snapshot"): only the text.
  if why == "snapshot" then return state_text(state) end
  -- Called on a restart and at exit: the best score goes to disk (the music stops by itself
  -- when these scripts close; the restarted ones start their own).
  save_best()
  print("demo: state saved, " .. summary(state))
  return state_text(state)
end

function de_fuckshit(saved)
  local s = read_state(saved)
  if not s then
    print("demo: saved state not understood, starting afresh")
    return
  end
  state = s
  restored = true
  if music and state.paused then music:Pause() end
  Perfbar_Set(state.perfbar)
  print("demo: state restored, " .. summary(state))
end

function UI_Loop(ms)
  fps_ms, fps_frames = fps_ms + ms, fps_frames + 1
  if fps_ms >= 10000 then
    print(string.format("demo: %.1f frames per second", fps_frames * 1000 / fps_ms))
    fps_ms, fps_frames = 0, 0
  end
  gamepad_buttons()
  if state.paused or state.frozen then
    sim_ms = 0
    return
  end
  local segment = state.perfbar and Perfbar_Init(0.9, 0.6, 0) or nil
  -- A long stall (a restart, a dragged window) is not made up for: at most a quarter second.
  sim_ms = sim_ms + math.min(ms, 250)
  local px, py = player_input()
  while sim_ms >= STEP_MS do
    sim_ms = sim_ms - STEP_MS
    local dx, dy = px, py
    -- The autopilot looks again at every step, so that its game does not depend on frame times.
    if state.autopilot and dx == 0 then dx = autopilot_input() end
    step(dx, dy)
    if state.showcase and (state.clock >= SHOWCASE_LATEST_MS or
                           (state.clock >= SHOWCASE_FROM_MS and state.clock - state.last_catch == 120)) then
      state.frozen = true
      print("demo: showcase moment, " .. summary(state))
      break
    end
  end
  if segment then segment:Destroy() end
  -- The first frame without a steering key held: the ship has come to rest.
  local steering = px ~= 0 or py ~= 0
  if steering_before and not steering and state.mode == "play" then
    print(string.format("demo: ship at %.2f,%.2f", state.ship.x, state.ship.y))
  end
  steering_before = steering
end

function gcstep()
  collectgarbage("step")
end

function UI_Key(name, char, kind)
  if kind ~= "press" and kind ~= "press_double" then return end
  if name == "b" then
    state.perfbar = not state.perfbar
    Perfbar_Set(state.perfbar)
    print("demo: performance bar " .. (state.perfbar and "on" or "off"))
  elseif state.mode == "title" then
    if name == "enter" or char == " " then start_game()
    elseif name == "escape" then TriggerExit() end
  elseif state.mode == "play" then
    if name == "p" then set_paused(not state.paused)
    elseif name == "escape" then to_title() end
  elseif state.mode == "over" then
    if name == "enter" or char == " " then start_game()
    elseif name == "escape" then to_title() end
  end
end

function render()
  gl.ClearColor(0.02, 0.03, 0.08, 1)
  gl.Clear("COLOR_BUFFER_BIT")
  SetNoTexture()
  draw_world()
  if state.mode == "title" then
    draw_title()
  else
    draw_hud()
    if state.mode == "over" then
      dim(0.45)
      draw_text(text.over, W / 2, H * 0.3, 0.5)
      text.final:SetText("Score " .. state.score .. "    Best " .. state.best)
      draw_text(text.final, W / 2, H * 0.46, 0.5)
      draw_text(text.over_help, W / 2, H * 0.56, 0.5)
    elseif state.paused then
      dim(0.5)
      draw_text(text.paused, W / 2, H * 0.36, 0.5)
      draw_text(text.paused_help, W / 2, H * 0.52, 0.5)
    end
  end
  SetNoTexture()
  if restored then
    restored = false
    print("demo: drawn after restore, " .. summary(state))
  end
  return false
end
