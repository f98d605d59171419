"""Every key, typed text, the fine clock and the plain state names: real key presses and typing
through the X server (XTest, via xdotool) into UI_KeyEvent, UI_TextInput, Key_IsDown and
Key_WasPressed, while UI_Key goes on seeing what it saw before."""
import re
import subprocess
import unittest

from vexrun import PRELUDE, VexProcess, VexTestCase, bind_typed_keysyms

# Logs UI_Key calls, and the every-key queries of a few keys when they change.
KEYS_GAME = PRELUDE + r'''
function UI_Key(name, char, kind)
  print(string.format("UIKEY [%s] [%s] %s", name, char ~= "" and string.byte(char) or "", kind))
end
local watched = {"pageup", "f5", "kpenter", "home"}
local down = {}
function game_loop(ms)
  if frame_count == 5 then print("READY") end
  for _, k in ipairs(watched) do
    local d = Key_IsDown(k)
    if d ~= (down[k] or false) then print("DOWN " .. k .. " " .. tostring(d)) down[k] = d end
    if Key_WasPressed(k) then print("PRESSED " .. k) end
  end
end
'''
WITH_KEY_EVENT = KEYS_GAME + r'''
function UI_KeyEvent(name, kind, mods) print("EVENT " .. name .. " " .. kind .. " [" .. mods .. "]") end
function UI_TextInput(text)
  local codes = {}
  for i = 1, #text do codes[#codes + 1] = string.byte(text, i) end
  print("TEXT " .. table.concat(codes, ","))
end
'''


class KeysTestCase(VexTestCase):
    def start(self, wrap, args=()):
        game = self.make_game(files={"data/wrap.lua": wrap})
        self.p = VexProcess(game, self.x.display, args=args)
        self.addCleanup(self.p.kill)
        self.p.wait_for("READY")
        self.wid = self.p.window_id()
        self.p.xdotool("windowfocus", "--sync", self.wid)
        return self.p

    def finish(self):
        """Asks the game to end; its log once it ended well."""
        self.p.request_quit()
        self.assertEqual(self.p.wait(), 0, self.p.log)
        return self.p.log

    @staticmethod
    def lines(log, prefix):
        """What follows the prefix in the log lines that start with it."""
        return [l.split("] " + prefix, 1)[1] for l in log.splitlines() if "] " + prefix in l]


class EveryKeyTest(KeysTestCase):
    def press_keys(self, mark):
        # Keys UI_Key never reports, one it does (a), and Page Up held long enough to repeat.
        self.p.xdotool("key", "F5", "Home", "KP_Enter", "a", "shift+Tab")
        self.p.xdotool("keydown", "Page_Up")
        self.p.wait_for("DOWN pageup true")
        if mark:
            self.p.wait_count("EVENT pageup repeat", 2)
        else:
            self.p.xdotool("sleep", "0.8")  # the same hold without the entry point that would show the repeats
        self.p.xdotool("keyup", "Page_Up")
        self.p.wait_for("DOWN pageup false")
        return self.finish()

    def test_every_key_reaches_the_entry_point_and_queries_while_ui_key_sees_the_same(self):
        self.start(WITH_KEY_EVENT)
        log = self.press_keys(True)
        events = self.lines(log, "EVENT ")
        repeats = [e for e in events if e == "pageup repeat []"]
        self.assertGreaterEqual(len(repeats), 2, log)
        self.assertEqual([e for e in events if e != "pageup repeat []"], [
            "f5 press []", "f5 release []", "home press []", "home release []",
            "kpenter press []", "kpenter release []", "a press []", "a release []",
            # The modifiers as they are with the key's own change (xdotool lets Shift go first).
            "lshift press [shift]", "tab press [shift]", "lshift release []", "tab release []",
            "pageup press []", "pageup release []"], log)
        for k in ("f5", "home", "kpenter", "pageup"):
            self.assertIn(k, self.lines(log, "PRESSED "), log)
        ui_key_with = self.lines(log, "UIKEY ")

        # The same game without UI_KeyEvent: UI_Key sees exactly the same calls.
        self.start(KEYS_GAME)
        log = self.press_keys(False)
        self.assertEqual(self.lines(log, "UIKEY "), ui_key_with, log)
        self.assertIn("[a] [97] press", ui_key_with)
        self.assertEqual(self.lines(log, "EVENT ") + self.lines(log, "TEXT "), [], log)


class TypedTextTest(KeysTestCase):
    def test_typed_text_reaches_the_entry_point_as_utf8(self):
        self.start(WITH_KEY_EVENT)
        self.p.xdotool("type", "--delay", "250", "é")
        self.p.xdotool("type", "--delay", "250", "ß")
        self.p.xdotool("key", "x")
        self.p.wait_for("TEXT 120$")
        texts = self.lines(self.finish(), "TEXT ")
        self.assertEqual(texts, ["195,169", "195,159", "120"])


class ComposedTextTest(KeysTestCase):
    """Characters made of several keys: a dead key of the layout and a compose sequence, turned
    into text by the X library's own input method (the hermetic environment names no input
    method server) with the compose tables of the fixed locale."""

    def test_dead_key_and_compose_sequences_give_one_character_each(self):
        # The class's own X server gets a layout with dead keys (dead_acute on the apostrophe key).
        subprocess.run(["setxkbmap", "-display", self.x.display, "us", "-variant", "intl"], check=True)
        self.addCleanup(bind_typed_keysyms, self.x.display)
        self.addCleanup(subprocess.run, ["setxkbmap", "-display", self.x.display, "us"])
        bind_typed_keysyms(self.x.display)  # the new layout's map has no Multi_key of its own
        self.start(WITH_KEY_EVENT)
        for keys in (["dead_acute", "e"], ["Multi_key", "s", "s"], ["x"]):
            self.p.xdotool("key", "--delay", "250", *keys)
        self.p.wait_for("TEXT 120$")
        log = self.finish()
        # é and ß, each once, and never the letters they were made from.
        self.assertEqual(self.lines(log, "TEXT "), ["195,169", "195,159", "120"], log)
        # The dead key was the layout's own apostrophe key.
        self.assertIn("[] [39] press", self.lines(log, "UIKEY "), log)


# Calls the key queries with names of the every-key table, which they read by their first
# character, and with names of their own.
TRAP_GAME = PRELUDE + r'''
function game_loop(ms)
  IsKeyDownFrame("space")
  WasKeyPressed_Frame("f5")
  IsKeyDownFrame("arrow_up")
  IsKeyDownFrame("a")
  IsKeyDownFrame("nothing_of_the_table")
  if frame_count == 5 then print("READY") end
  if frame_count == 30 then print("SEEN") end
end
'''


class KeyNameTrapTest(KeysTestCase):
    def test_warning_once_per_name_under_watch_and_never_without(self):
        for args, expected in ((["--watch"], 1), ([], 0)):
            self.start(TRAP_GAME, args)
            self.p.wait_for("SEEN")
            log = self.finish()
            space = re.findall(r'IsKeyDownFrame\("space"\) tests the key of its first character "s".*'
                               r'for the space key use Key_IsDown\("space"\)', log)
            f5 = re.findall(r'WasKeyPressed_Frame\("f5"\) tests the key of its first character "f".*'
                            r'use Key_WasPressed\("f5"\)', log)
            self.assertEqual((len(space), len(f5)), (expected, expected), log)
            self.assertNotIn("arrow_up", log)
            self.assertNotIn("nothing_of_the_table", log)


CLOCK_GAME = PRELUDE + r'''
local readings, frames = {}, {}
function game_loop(ms)
  readings[#readings + 1] = GetTime()
  readings[#readings + 1] = GetTime()
  frames[#frames + 1] = GetFrameTime()
  if frame_count == 5 then print("READY") end
  if frame_count == 60 then
    local back, fine = 0, 0
    for i = 2, #readings do
      local d = readings[i] - readings[i - 1]
      if d < 0 then back = back + 1 end
      if d > 0 and d < 0.001 then fine = fine + 1 end
    end
    local sum = 0
    for i = 10, #frames do sum = sum + frames[i] end
    print(string.format("CLOCK back=%d fine=%d first=%.6f last=%.6f frames=%.6f", back, fine,
                        readings[1], readings[#readings], sum))
  end
end
'''


class ClockTest(KeysTestCase):
    def test_clock_is_monotonic_and_finer_than_a_millisecond(self):
        self.start(CLOCK_GAME)
        m = self.p.wait_for(r"CLOCK back=(\d+) fine=(\d+) first=(\S+) last=(\S+) frames=(\S+)")
        back, fine = int(m.group(1)), int(m.group(2))
        first, last, frames = float(m.group(3)), float(m.group(4)), float(m.group(5))
        self.assertEqual(back, 0)
        self.assertGreater(fine, 0)  # two readings apart by less than a millisecond, yet apart
        self.assertGreater(first, 0)
        # The frame times of frames 10 ... 60 add up to at most the time between the readings.
        self.assertGreater(frames, 0)
        self.assertLessEqual(frames, last - first + 0.001)
        self.finish()


STATE_GAME = PRELUDE + r'''
starts = 0
function game_loop(ms)
  if frame_count == 5 then print("RUNNING " .. starts) print("READY") end
end
'''
PLAIN_STATE = STATE_GAME + r'''
fuckshit, de_fuckshit = nil, nil
function save_state() print("SAVE " .. starts) return tostring(starts + 1) end
function restore_state(s) starts = tonumber(s) print("RESTORE " .. s) end
'''
BOTH_STATE = PLAIN_STATE + r'''
function fuckshit() print("OLD SAVE") return "old" end
function de_fuckshit(s) print("OLD RESTORE " .. s) end
'''


class StateNamesTest(KeysTestCase):
    def test_plain_state_names_carry_the_state_across_f12(self):
        self.start(PLAIN_STATE)
        self.p.xdotool("key", "F12")
        self.p.wait_for("RESTORE 1")
        self.p.wait_for("RUNNING 1")
        self.p.xdotool("key", "F12")
        self.p.wait_for("RUNNING 2")
        log = self.finish()
        self.assertEqual(self.lines(log, "SAVE "), ["0", "1", "2"], log)

    def test_the_original_names_win_when_both_are_defined(self):
        self.start(BOTH_STATE)
        self.p.xdotool("key", "F12")
        self.p.wait_for("OLD RESTORE old")
        log = self.finish()
        self.assertNotIn("] SAVE", log)
        self.assertNotIn("] RESTORE", log)


if __name__ == "__main__":
    unittest.main()
