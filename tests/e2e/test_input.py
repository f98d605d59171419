"""Real key presses, pointer moves and clicks through the X server (XTest, via xdotool) into the
host, seen by a fixture game through UI_Key and the per-frame key queries."""
import ctypes
import ctypes.util
import os
import re
import subprocess
import time
import unittest

from vexrun import PRELUDE, VexProcess, VexTestCase

# Logs every UI_Key call (the character as its code) and changes of the per-frame queries.
# Each KEY line ends with the host's own clock (the sum of the frame times UI_Loop was given)
# and the longest frame since start-up, so that timings are measured as the host saw them,
# whatever the load on the machine: " @clock ~longest".
GAME = PRELUDE + r'''
host_clock, longest_frame = 0, 0
function UI_Key(name, char, kind)
  print(string.format("KEY [%s] [%s] %s @%d ~%d", name, char ~= "" and string.byte(char) or "", kind,
                      host_clock, longest_frame))
end
local watched = {"a", "mouse_wheel_down", "mouse_left"}
local down = {}
local lastx, lasty
function game_loop(ms)
  host_clock = host_clock + ms
  if frame_count > 5 and ms > longest_frame then longest_frame = ms end
  if frame_count == 5 then print("READY") end
  for _, k in ipairs(watched) do
    local d = IsKeyDownFrame(k)
    if d ~= (down[k] or false) then print("FRAME " .. k .. " " .. tostring(d)) down[k] = d end
    if WasKeyPressed_Frame(k) then print("PRESSED_FRAME " .. k) end
  end
  local mx, my = GetMouseX(), GetMouseY()
  if mx ~= lastx or my ~= lasty then print("MOUSE " .. mx .. " " .. my) lastx, lasty = mx, my end
end
'''

STAMP = re.compile(r" @(\d+) ~(\d+)$")


def stamp(line):
    """(host clock, longest frame so far) of a KEY line, in milliseconds."""
    m = STAMP.search(line)
    return int(m.group(1)), int(m.group(2))


def set_no_input_focus(display):
    """Takes keyboard focus away from every window, as switching to another program would."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    x11.XSetInputFocus(dpy, 0, 0, 0)  # None, RevertToNone, CurrentTime
    x11.XSync(dpy, 0)
    x11.XCloseDisplay(dpy)


def cursor_is_blank(display):
    """Whether the pointer's current cursor image is fully transparent (XFixes)."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    xfixes = ctypes.CDLL(ctypes.util.find_library("Xfixes"))

    class CursorImage(ctypes.Structure):
        _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                    ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                    ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                    ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]

    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    image = xfixes.XFixesGetCursorImage(dpy)
    c = image.contents
    blank = all((c.pixels[i] >> 24) & 0xFF == 0 for i in range(c.width * c.height))
    x11.XFree(image)
    x11.XCloseDisplay(dpy)
    return blank


class InputTest(VexTestCase):
    def start(self, wrap=GAME):
        game = self.make_game(files={"data/wrap.lua": wrap})
        self.p = VexProcess(game, self.x.display, env={"ALSOFT_DRIVERS": "null"})
        self.addCleanup(self.p.kill)
        self.p.wait_for("READY")
        self.wid = self.p.window_id()
        self.xd("windowfocus", "--sync", self.wid)
        self.xd("mousemove", "--window", self.wid, "500", "400")  # the pointer stays over the window
        self.p.wait_for("MOUSE 500 400")
        return self.p

    def wait_count(self, pattern, n):
        self.p.wait_count(pattern, n, timeout=10)

    def xd(self, *args):
        subprocess.run(["xdotool"] + list(args), env=self.p.env, check=True)

    def finish(self):
        self.p.request_quit()
        self.assertEqual(self.p.wait(), 0, self.p.log)
        return self.p.log

    def lines(self, log, prefix, stamps=False):
        """The log lines that start with the prefix, without the log's own prefix (and without
        the KEY lines' clock stamps unless asked for)."""
        out = [l.split("] ", 1)[1] for l in log.splitlines() if "] " + prefix in l]
        return out if stamps else [STAMP.sub("", l) for l in out]

    def test_keys_reach_ui_key_with_name_character_and_kind(self):
        self.start()
        # F5 has neither a script name nor a character: no call at all.
        self.xd("key", "a", "shift+b", "Return", "space", "F5", "Left", "Escape", "grave", "7")
        self.xd("key", "Caps_Lock", "a", "Caps_Lock")
        self.xd("key", "ctrl+a", "Escape")
        self.wait_count(r"KEY \[escape\] \[27\] release", 2)
        # Keys typed this fast may come as double presses.
        keys = [k.replace("press_double", "press") for k in self.lines(self.finish(), "KEY ")]
        presses = [k for k in keys if k.endswith(" press")]
        self.assertEqual(presses, [
            "KEY [a] [97] press", "KEY [b] [66] press", "KEY [enter] [13] press", "KEY [] [32] press",
            "KEY [arrow_left] [] press", "KEY [escape] [27] press", "KEY [`] [96] press", "KEY [7] [55] press",
            "KEY [a] [65] press", "KEY [a] [] press", "KEY [escape] [27] press"], keys)
        self.assertIn("KEY [a] [97] release", keys)
        self.assertIn("KEY [enter] [13] release", keys)
        self.assertEqual(len(keys), 2 * len(presses), keys)  # every press has its release

    def test_held_key_repeats_by_timing_and_frame_queries_follow_it(self):
        p = self.start()
        self.xd("key", "a")  # a tap: down at some moment of a frame, pressed once
        p.wait_for("FRAME a false")
        time.sleep(0.3)  # not a double press
        self.xd("keydown", "a")
        time.sleep(1.2)  # the hold itself, long enough for the first repeat and several more
        self.xd("keyup", "a")
        self.wait_count(r"KEY \[a\] \[97\] release", 2)
        self.wait_count("FRAME a false", 2)
        log = self.finish()
        stamped = self.lines(log, "KEY [a]", stamps=True)
        keys = [STAMP.sub("", k) for k in stamped]
        self.assertEqual(keys[:2], ["KEY [a] [97] press", "KEY [a] [97] release"])
        held = keys[2:]
        self.assertEqual(held[0], "KEY [a] [97] press")
        self.assertEqual(held[-1], "KEY [a] [97] release")
        repeats = held[1:-1]
        self.assertTrue(all(k == "KEY [a] [97] press_repeat" for k in repeats), held)
        # 500 ms to the first repeat, then one per 60 ms, in the host's time. The stamps are frame
        # times, each up to one frame after the event (and repeats fall on 10 ms ticks), so every
        # measured span is exact to a frame and a tick, however loaded the machine is.
        times = [stamp(k)[0] for k in stamped[2:]]
        slack = max(stamp(k)[1] for k in stamped) + 10
        hold = times[-1] - times[0]
        self.assertGreaterEqual(hold, 1200 - slack, stamped)  # the test held it 1.2 s
        fewest, most = ((hold + d - 500) // 60 + 1 for d in (-slack, slack))
        self.assertTrue(fewest <= len(repeats) <= most, (len(repeats), fewest, most, stamped))
        self.assertLessEqual(abs(times[1] - times[0] - 500), slack, stamped)
        span = times[-2] - times[1]
        self.assertLessEqual(abs(span - 60 * (len(repeats) - 1)), slack, stamped)
        frames = self.lines(log, "FRAME a") + self.lines(log, "PRESSED_FRAME a")
        self.assertEqual(frames.count("FRAME a true"), 2, frames)
        self.assertEqual(frames.count("PRESSED_FRAME a"), 2, frames)

    def test_pointer_position_buttons_and_wheel(self):
        p = self.start()
        self.xd("mousemove", "--window", self.wid, "100", "200")
        p.wait_for("MOUSE 100 200")
        self.xd("mousemove", "--window", self.wid, "1023", "0")
        p.wait_for("MOUSE 1023 0")
        self.xd("click", "1", "click", "3", "click", "2")
        p.wait_for(r"KEY \[mouse_middle\] \[\] release")
        self.xd("click", "5")
        p.wait_for(r"KEY \[mouse_wheel_down\] \[\] release")
        self.xd("click", "4")
        p.wait_for(r"KEY \[mouse_wheel_up\] \[\] release")
        log = self.finish()
        keys = self.lines(log, "KEY ")
        self.assertEqual(keys, [
            "KEY [mouse_left] [] press", "KEY [mouse_left] [] release",
            "KEY [mouse_right] [] press", "KEY [mouse_right] [] release",
            "KEY [mouse_middle] [] press", "KEY [mouse_middle] [] release",
            "KEY [mouse_wheel_down] [] press", "KEY [mouse_wheel_down] [] release",
            "KEY [mouse_wheel_up] [] press", "KEY [mouse_wheel_up] [] release"])
        # A wheel notch holds its key for 150 ms (host time; see the held key test).
        wheel = self.lines(log, "KEY [mouse_wheel_down]", stamps=True)
        slack = max(stamp(l)[1] for l in wheel) + 10
        held = stamp(wheel[1])[0] - stamp(wheel[0])[0]
        self.assertLessEqual(abs(held - 150), slack, wheel)
        self.assertIn("PRESSED_FRAME mouse_wheel_down", log)
        self.assertIn("PRESSED_FRAME mouse_left", log)

    def test_losing_focus_lets_held_keys_go(self):
        p = self.start()
        self.xd("keydown", "a")
        p.wait_for(r"KEY \[a\] \[97\] press")
        set_no_input_focus(self.x.display)
        p.wait_for(r"KEY \[a\] \[97\] release")
        p.wait_for("FRAME a false")
        self.xd("keyup", "a")  # goes nowhere
        self.xd("windowfocus", "--sync", self.wid)
        time.sleep(0.2)  # not a double press of the a that focus let go
        self.xd("key", "a")
        self.wait_count(r"KEY \[a\] \[97\] release", 2)
        keys = self.lines(self.finish(), "KEY [a]")
        self.assertEqual(keys[0], "KEY [a] [97] press")
        self.assertEqual(keys[-2:], ["KEY [a] [97] press", "KEY [a] [97] release"])
        self.assertNotIn("press_repeat", " ".join(keys))  # released before the 500 ms

    def test_hidden_cursor_is_hidden_only_over_the_focused_window(self):
        wrap = GAME + r'''
local ui_key = UI_Key
function UI_Key(name, char, kind)
  ui_key(name, char, kind)
  if kind == "press" and name == "h" then ShowMouseCursor(false) print("HIDE") end
  if kind == "press" and name == "s" then ShowMouseCursor(true) print("SHOW") end
end
'''
        p = self.start(wrap)
        self.assertFalse(cursor_is_blank(self.x.display))
        self.xd("key", "h")
        p.wait_for("HIDE")
        blank = lambda: cursor_is_blank(self.x.display)
        shown = lambda: not cursor_is_blank(self.x.display)
        p.wait_until(blank, what="a blank cursor")
        self.assertTrue(cursor_is_blank(self.x.display))
        set_no_input_focus(self.x.display)  # out of focus: shown again, though still over the window
        p.wait_until(shown, what="the cursor shown out of focus")
        self.assertFalse(cursor_is_blank(self.x.display))
        self.xd("windowfocus", "--sync", self.wid)
        p.wait_until(blank, what="a blank cursor back in focus")
        self.assertTrue(cursor_is_blank(self.x.display))
        self.xd("key", "s")
        p.wait_for("SHOW")
        p.wait_until(shown, what="the cursor shown again")
        self.assertFalse(cursor_is_blank(self.x.display))
        self.finish()

    def test_f12_restarts_the_scripts_once_per_press_with_their_saved_state(self):
        wrap = GAME + r'''
local count = 0
function wrap_init() print("INIT") end
function fuckshit() print("SAVING " .. count) return "count=" .. count end
function de_fuckshit(s) print("RESTORED " .. s) count = tonumber(s:match("%d+")) end
local ui_key = UI_Key
function UI_Key(name, char, kind)
  ui_key(name, char, kind)
  if name == "a" and (kind == "press" or kind == "press_double") then count = count + 1 end
end
'''
        p = self.start(wrap)
        self.xd("key", "a", "a", "a")
        self.wait_count(r"KEY \[a\] \[97\] release", 3)
        self.xd("keydown", "F12")
        time.sleep(0.8)  # held through many frames and its own key repeats
        self.xd("keyup", "F12")
        p.wait_for("RESTORED count=3")
        self.wait_count("READY", 2)  # the new scripts run their frames
        self.xd("key", "a")
        self.wait_count(r"KEY \[a\] \[97\] release", 4)
        self.xd("key", "F12")
        p.wait_for("RESTORED count=4")
        self.wait_count("READY", 3)
        log = self.finish()
        self.assertEqual(self.lines(log, "INIT"), ["INIT"] * 3)
        self.assertEqual(self.lines(log, "RESTORED"), ["RESTORED count=3", "RESTORED count=4"])
        # Two restarts, then the shutdown's own save.
        self.assertEqual(self.lines(log, "SAVING"), ["SAVING 3", "SAVING 4", "SAVING 4"])


if __name__ == "__main__":
    unittest.main()
