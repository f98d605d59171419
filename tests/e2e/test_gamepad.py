"""Gamepads end to end: a virtual gamepad (SDL's virtual joystick, driven from inside the host
through the test-only functions that VEX_TEST_VIRTUAL_GAMEPAD=1 adds) is attached with a known
mapping, pressed, moved and detached by the test, step by step; the fixture game reports what
the gamepad and joystick functions and UI_Gamepad tell it."""
import os
import unittest

from vexrun import PRELUDE, VexProcess, VexTestCase

# Runs the test's steps (step<n>.lua, each once, in order) and reports every change of what it
# reads. The mapping gives the device's buttons 0-14 and axes 0-5 the standard layout.
GAME = PRELUDE + r'''
local step, last = 1, {}
dev = nil
function attach()
  local guid
  dev, guid = Test_AttachVirtualGamepad("Virtual device", 0x1234, 0x5678)
  print("ATTACHED " .. dev)
  local ok = Gamepad_AddMapping(guid .. ",VEX Test Pad,a:b0,b:b1,x:b2,y:b3,back:b4,guide:b5,start:b6," ..
    "leftstick:b7,rightstick:b8,leftshoulder:b9,rightshoulder:b10,dpup:b11,dpdown:b12,dpleft:b13," ..
    "dpright:b14,leftx:a0,lefty:a1,rightx:a2,righty:a3,lefttrigger:a4,righttrigger:a5,platform:Linux,")
  print("MAPPING " .. tostring(ok))
end
function UI_Gamepad(i, what) print("UI_Gamepad " .. i .. " " .. what) end
local function report(key, value)
  value = tostring(value)
  if last[key] ~= value then print("SEE " .. key .. " " .. value) last[key] = value end
end
function game_loop(ms)
  if frame_count == 5 then print("READY") end
  local f = io.open("step" .. step .. ".lua", "r")
  if f then
    f:close()
    dofile("step" .. step .. ".lua")
    print("DONE " .. step)
    step = step + 1
  end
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
        for n, (code, seen) in enumerate(steps, 1):
            start = len(p.log)
            with open(os.path.join(game, "step%d.lua" % n), "w") as f:
                f.write(code + "\n")
            for line in seen:
                p.wait_text("] " + line + "\n", start)
        p.request_quit()
        self.assertEqual(p.wait(), 0, p.log)
        log = p.log
        self.assertIn("MAPPING true", log)
        self.assertEqual(log.count("UI_Gamepad 1 added"), 1, log)
        self.assertEqual(log.count("PRESSED a"), 1, log)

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
