"""Gamepads end to end: a virtual gamepad (SDL's virtual joystick, driven from inside the host
through the test-only functions that VEX_TEST_VIRTUAL_GAMEPAD=1 adds) is attached with a known
mapping, pressed, moved and detached by the test, step by step; the fixture game reports what
the gamepad and joystick functions and UI_Gamepad tell it."""
import os
import re
import shutil
import unittest

from vexrun import PRELUDE, SOURCE_DIR, VexProcess, VexTestCase

# Runs the test's steps (step<n>.lua, each once, in order), in every game it is added to; the
# mapping gives the virtual device's buttons 0-14 and axes 0-5 the standard layout.
DRIVER = r'''
local step = 1
function run_steps()
  local f = io.open("step" .. step .. ".lua", "r")
  if f then
    f:close()
    dofile("step" .. step .. ".lua")
    print("DONE " .. step)
    step = step + 1
  end
end
dev = nil
function attach(hats)
  local guid
  dev, guid = Test_AttachVirtualGamepad("Virtual device", 0x1234, 0x5678, hats)
  print("ATTACHED " .. dev)
  local ok = Gamepad_AddMapping(guid .. ",VEX Test Pad,a:b0,b:b1,x:b2,y:b3,back:b4,guide:b5,start:b6," ..
    "leftstick:b7,rightstick:b8,leftshoulder:b9,rightshoulder:b10,dpup:b11,dpdown:b12,dpleft:b13," ..
    "dpright:b14,leftx:a0,lefty:a1,rightx:a2,righty:a3,lefttrigger:a4,righttrigger:a5,platform:Linux,")
  print("MAPPING " .. tostring(ok))
end
'''

# Reports every change of what the gamepad and joystick functions read.
GAME = PRELUDE + DRIVER + r'''
local last = {}
function UI_Gamepad(i, what) print("UI_Gamepad " .. i .. " " .. what) end
local function report(key, value)
  value = tostring(value)
  if last[key] ~= value then print("SEE " .. key .. " " .. value) last[key] = value end
end
function game_loop(ms)
  if frame_count == 5 then print("READY") end
  run_steps()
  report("count", Gamepad_Count())
  if Gamepad_WasPressed(1, "a") then print("PRESSED a") end
  if Gamepad_Count() > 0 then
    report("name", Gamepad_Name(1))
    report("a", Gamepad_IsDown(1, "a"))
    report("dpleft", Gamepad_IsDown(1, "dpleft"))
    report("leftx", string.format("%.2f", Gamepad_Axis(1, "leftx")))
    report("triggerright", string.format("%.2f", Gamepad_Axis(1, "triggerright")))
  end
  report("joysticks", Joystick_Count())
  if Joystick_Count() > 0 then
    report("joystick", Joystick_Name(1) .. " " .. table.concat({Joystick_Counts(1)}, " "))
    report("joystick button 1", Joystick_IsDown(1, 1))
    report("joystick axis 1", string.format("%.2f", Joystick_Axis(1, 1)))
  end
end
'''


class GamepadTest(VexTestCase):
    def run_steps(self, p, game, steps):
        """Writes each step for the game to run and waits for the lines it should bring. The
        window gets the focus first: without it, SDL leaves joystick changes out."""
        p.xdotool("windowfocus", "--sync", p.window_id())
        for n, (code, seen) in enumerate(steps, 1):
            start = len(p.log)
            # Written whole under another name first: the game may look for the step between
            # the file's creation and its write, and would run an empty step.
            path = os.path.join(game, "step%d.lua" % n)
            with open(path + ".tmp", "w") as f:
                f.write(code + "\n")
            os.rename(path + ".tmp", path)
            for line in seen:
                p.wait_text(line, start)

    def test_virtual_gamepad_pressed_moved_and_detached(self):
        game = self.make_game(files={"data/wrap.lua": GAME})
        p = VexProcess(game, self.x.display, env={"VEX_TEST_VIRTUAL_GAMEPAD": "1"})
        self.addCleanup(p.kill)
        p.wait_for("READY")
        steps = [
            # The same device is a joystick too: its own name, 6 axes, 15 buttons and no hat.
            ("attach()", ["UI_Gamepad 1 added", "SEE name VEX Test Pad", "SEE count 1", "SEE joysticks 1",
                          "SEE joystick Virtual device 6 15 0"]),
            ("Test_SetVirtualButton(dev, 0, true)", ["PRESSED a", "SEE a true", "SEE joystick button 1 true"]),
            ("Test_SetVirtualButton(dev, 0, false) Test_SetVirtualButton(dev, 13, true)",
             ["SEE a false", "SEE dpleft true"]),
            ("Test_SetVirtualAxis(dev, 0, -1) Test_SetVirtualAxis(dev, 5, 1)",
             ["SEE leftx -1.00", "SEE triggerright 1.00", "SEE joystick axis 1 -1.00"]),
            # Inside the default dead zone (0.1) a stick reads 0; beyond it the range is stretched.
            ("Test_SetVirtualAxis(dev, 0, 0.05)", ["SEE leftx 0.00"]),
            ("Gamepad_SetDeadZone(0) Test_SetVirtualAxis(dev, 0, 0.5)", ["SEE leftx 0.50"]),
            ("Gamepad_SetDeadZone(0.5) Test_SetVirtualAxis(dev, 0, 0.75)", ["SEE leftx 0.50"]),
            ("Test_DetachVirtualGamepad(dev)", ["UI_Gamepad 1 removed", "SEE count 0"]),
        ]
        self.run_steps(p, game, [(code, ["] " + line + "\n" for line in seen]) for code, seen in steps])
        p.request_quit()
        self.assertEqual(p.wait(), 0, p.log)
        log = p.log
        self.assertIn("MAPPING true", log)
        self.assertEqual(log.count("UI_Gamepad 1 added"), 1, log)
        self.assertEqual(log.count("PRESSED a"), 1, log)

    def test_joystick_hats_in_every_direction(self):
        game = self.make_game(files={"data/wrap.lua": PRELUDE + DRIVER + r'''
local last = {}
function game_loop(ms)
  if frame_count == 5 then print("READY") end
  run_steps()
  if Joystick_Count() > 0 then
    -- Axes, buttons and hats, then each hat's direction (the third hat is not there: centred).
    local seen = table.concat({Joystick_Counts(1)}, " ") .. ": " ..
      table.concat({Joystick_Hat(1, 1), Joystick_Hat(1, 2), Joystick_Hat(1, 3)}, " ")
    if seen ~= last.hats then print("HATS " .. seen) last.hats = seen end
  end
end
'''})
        p = VexProcess(game, self.x.display, env={"VEX_TEST_VIRTUAL_GAMEPAD": "1"})
        self.addCleanup(p.kill)
        p.wait_for("READY")
        # The device's direction bits (up 1, right 2, down 4, left 8) and the name each gives.
        directions = [(1, "up"), (3, "upright"), (2, "right"), (6, "downright"), (4, "down"),
                      (12, "downleft"), (8, "left"), (9, "upleft"), (0, "centred")]
        steps = [("attach(2)", ["HATS 6 15 2: centred centred centred"])]
        steps += [("Test_SetVirtualHat(dev, 0, %d)" % bits, ["HATS 6 15 2: %s centred centred" % name])
                  for bits, name in directions]
        # The second hat on its own, the first left where it was.
        steps += [("Test_SetVirtualHat(dev, 1, 12)", ["HATS 6 15 2: centred downleft centred"]),
                  ("Test_DetachVirtualGamepad(dev)", ["DONE %d" % (len(steps) + 2)])]
        self.run_steps(p, game, [(code, ["] " + line + "\n" for line in seen]) for code, seen in steps])
        p.request_quit()
        self.assertEqual(p.wait(), 0, p.log)

    def test_the_demo_is_played_with_a_gamepad(self):
        game = self.make_game()
        shutil.copytree(os.path.join(SOURCE_DIR, "data"), os.path.join(game, "data"), dirs_exist_ok=True)
        # The demo as it is, with the driver after it, run in its every frame, and a look at the
        # demo's own state saying when the ship has gone right.
        with open(os.path.join(game, "data", "wrap.lua"), "a") as f:
            f.write(DRIVER + r'''
local demo_loop, x_start = UI_Loop, nil
function UI_Loop(ms)
  run_steps()
  demo_loop(ms)
  if state.mode == "play" then
    x_start = x_start or state.ship.x
    if x_start and state.ship.x > x_start + 20 then print("MOVED") x_start = math.huge end
  end
end
''')
        p = VexProcess(game, self.x.display, args=["seed=5"], env={"VEX_TEST_VIRTUAL_GAMEPAD": "1"})
        self.addCleanup(p.kill)
        x0 = float(re.search(r"ship=([-\d.]+),", p.wait_for("demo: Comet Catcher ready, .*").group(0)).group(1))
        press = lambda b: "Test_SetVirtualButton(dev, %d, true)" % b
        release = lambda b: "Test_SetVirtualButton(dev, %d, false)" % b
        self.run_steps(p, game, [
            ("attach()", ["MAPPING true"]),
            (press(0), ["demo: game started"]),  # A starts
            (release(0) + " Test_SetVirtualAxis(dev, 0, 1)", ["MOVED"]),  # the left stick pushed right
            # Let go once the ship has moved: it comes to rest, and the demo says where.
            ("Test_SetVirtualAxis(dev, 0, 0)", ["demo: ship at"]),
            (press(6), ["demo: paused"]),  # Start pauses
            (release(6) + " " + press(4), ["demo: title screen"]),  # Back leaves the game
        ])
        x1 = float(re.search(r"demo: ship at ([-\d.]+),", p.log).group(1))
        self.assertGreater(x1, x0 + 5, p.log)
        p.request_quit()
        p.kill()

    def test_without_the_variable_the_test_functions_are_absent(self):
        game = self.make_game(files={"data/wrap.lua": PRELUDE + r'''
function game_loop(ms)
  if frame_count == 3 then
    print("TEST FUNCTION " .. type(Test_AttachVirtualGamepad) .. " COUNT " .. Gamepad_Count())
    TriggerExit()
  end
end
'''})
        p = VexProcess(game, self.x.display)
        self.addCleanup(p.kill)
        p.wait_for("TEST FUNCTION nil COUNT 0")
        self.assertEqual(p.wait(), 0, p.log)


if __name__ == "__main__":
    unittest.main()
