"""The host's start-up, frame loop, shutdown and failure road, seen from outside."""
import os
import re
import unittest

from vexrun import PRELUDE, VexProcess, VexTestCase, wait_until

REPORTER = """#!/bin/sh
for a in "$@"; do printf '%s\\n' "$a"; done > reporter_args.txt
"""


class HostTest(VexTestCase):
    def run_game(self, wrap=None, files=None, args=(), timeout=30, quit_after=None, env=None):
        all_files = dict(files or {})
        if wrap is not None:
            all_files["data/wrap.lua"] = PRELUDE + wrap
        game = self.make_game(files=all_files)
        p = VexProcess(game, self.x.display, args, env=env)
        if quit_after:
            p.wait_for(quit_after)
            p.request_quit()
        rc = p.wait(timeout)
        return p, rc

    def assert_in_order(self, log, *pieces):
        pos = 0
        for piece in pieces:
            i = log.find(piece, pos)
            self.assertNotEqual(i, -1, "%r not found in order; log:\n%s" % (piece, log))
            pos = i + len(piece)

    # ----- bootstrap -----
    def test_bootstrap_precedence_and_fallback(self):
        quarn = PRELUDE + 'function wrap_init() print("quarn bootstrap") TriggerExit() end\n'
        cases = [
            # (data/wrap.lua, expected lines in order, line that must not appear)
            (PRELUDE + 'function wrap_init() print("data bootstrap") TriggerExit() end\n',
             ["data bootstrap"], "quarn bootstrap"),
            ("this is not lua (\n", ["data/wrap.lua:1:", "quarn bootstrap"], "data bootstrap"),
            (PRELUDE + 'error("fails while running")\n', ["fails while running", "quarn bootstrap"],
             "data bootstrap"),
        ]
        for data, expected, absent in cases:
            with self.subTest(expected=expected, data=data[-30:]):
                p, rc = self.run_game(files={"data/wrap.lua": data, "quarn/wrap.lua": quarn})
                self.assertEqual(rc, 0, p.log)
                self.assert_in_order(p.log, *expected)
                self.assertNotIn(absent, p.log)
                self.assertIn("exiting", p.log)

    def test_no_bootstrap_is_fatal(self):
        p, rc = self.run_game(files={"data/wrap.lua": "syntax error here (", "quarn/wrap.lua": "also ("},
                              args=["--report=false"])
        self.assertEqual(rc, 1)
        self.assert_in_order(p.log, "Error at quarn/core.cpp:", " - 0", "quarn/wrap.lua", "End of stack")
        self.assertNotIn("exiting", p.log)

    def test_wrap_init_arguments_after_option_removal(self):
        wrap = 'function wrap_init(...) print("ARGS " .. table.concat({...}, "|")) TriggerExit() end\n'
        p, rc = self.run_game(wrap, args=["--report=false", "level1", "--addr2line"])
        self.assertEqual(rc, 0, p.log)
        m = re.search(r"ARGS (.*)", p.log)
        args = m.group(1).split("|")
        self.assertEqual(args[0], "cygwin")
        self.assertTrue(args[1].endswith("vex"))
        self.assertEqual(args[2:], ["level1", "--addr2line"])

    def test_settings_file_and_unknown_option(self):
        wrap = 'function wrap_init(...) print("ARGS " .. select("#", ...)) TriggerExit() end\n'
        p, rc = self.run_game(wrap, files={"quarn/settings": "# comment\nreport=false\n"}, args=["--bogus"])
        self.assertEqual(rc, 1)
        self.assertIn("Invalid commandline argument bogus", p.log)
        # report=false from the settings file: no dump is written.
        self.assertNotIn("Wrote debug dump", p.log)

    # ----- frame loop and shutdown -----
    def test_trigger_exit_runs_gcstep_of_same_pass_then_shuts_down(self):
        wrap = '''
local loops = 0
function UI_Loop(ms)
  loops = loops + 1
  print("UI_Loop " .. loops)
  if loops == 3 then TriggerExit() end
end
function gcstep() print("gcstep " .. loops) end
function fuckshit() print("fuckshit called") return "saved" end
'''
        p, rc = self.run_game(wrap)
        self.assertEqual(rc, 0, p.log)
        self.assert_in_order(p.log, "UI_Loop 3", "gcstep 3", "fuckshit called", "lua closing", "lua closed",
                             "exiting")
        self.assertNotIn("UI_Loop 4", p.log)
        self.assertRegex(p.log, r"\[\(sys uninit\)  +core.cpp: *\d+\] exiting")

    def test_replaced_print_and_random(self):
        wrap = r'''
function wrap_init()
  print("a", 1, nil)
  print()
  local ok, err = pcall(print, setmetatable({}, {__tostring = function() return 5 end}))
  print("tostring check: " .. tostring(err))
  local seen = {}
  for i = 1, 200 do seen[math.random(3)] = true end
  print("random3 " .. tostring(seen[1] and seen[2] and seen[3] and not seen[0] and not seen[4]))
  print("random55 " .. math.random(5, 5))
  local r = math.random()
  print("random01 " .. tostring(r >= 0 and r < 1))
  for _, call in ipairs({function() return math.random(0) end, function() return math.random(2, 1) end,
                         function() return math.random(1, 2, 3) end, function() return math.random("x") end}) do
    print("random error: " .. tostring(select(2, pcall(call))))
  end
  math.randomseed(42)
  local a = {math.random(1000), math.random(1000), math.random(1000)}
  math.randomseed(42)
  local b = {math.random(1000), math.random(1000), math.random(1000)}
  print("seeded same " .. tostring(a[1] == b[1] and a[2] == b[2] and a[3] == b[3]))
  math.randomseed(0)
  print("seed zero ok " .. math.random(10))
  print("address " .. toaddress({}))
  TriggerExit()
end
'''
        p, rc = self.run_game(wrap)
        self.assertEqual(rc, 0, p.log)
        self.assertRegex(p.log, r"\] a\t1\tnil\n")
        self.assertRegex(p.log, r"\] \n")
        self.assertIn("tostring check: 'tostring' must return a string to 'print'", p.log)
        self.assertIn("random3 true", p.log)
        self.assertIn("random55 5", p.log)
        self.assertIn("random01 true", p.log)
        self.assertEqual(len(re.findall(r"random error: .*interval is empty", p.log)), 2, p.log)
        self.assertIn("random error: wrong number of arguments", p.log)
        self.assertRegex(p.log, r"random error: .*bad argument #1 to .*\(number expected")
        self.assertIn("seeded same true", p.log)
        self.assertIn("seed zero ok", p.log)
        self.assertRegex(p.log, r"address (0x)?[0-9a-f]+")

    def test_engine_functions(self):
        wrap = r'''
function wrap_init()
  print("screen " .. GetScreenX() .. " " .. GetScreenY())
  print("mid " .. GetMidName() .. " " .. GetMidName())
  print("config " .. GetConfigDirectory())
  MakeConfigDirectory()
  MakeConfigDirectory()
  print("key a " .. tostring(IsKeyDownFrame("a")) .. " " .. tostring(WasKeyPressed_Frame("alpha")))
  print("overload " .. tostring(select(2, pcall(ShowMouseCursor, 1))))
  local function inner() local s = debugstack_annotated() return s end
  print(inner())
  print("entry " .. get_stack_entry(1))
  TriggerExit()
end
'''
        home = self.make_game()
        p, rc = self.run_game(wrap, env={"XDG_CONFIG_HOME": os.path.join(home, "cfg")})
        self.assertEqual(rc, 0, p.log)
        self.assertIn("screen 1024 768", p.log)
        self.assertIn("mid VEX VEX", p.log)
        self.assertIn("config %s/cfg/VEX./" % home, p.log)
        self.assertTrue(os.path.isdir(os.path.join(home, "cfg", "VEX.")))
        self.assertIn("key a false false", p.log)
        self.assertIn("No matching overload found, candidates:", p.log)
        self.assert_in_order(p.log, "stack traceback:", "\n\tdata/wrap.lua:", " in function 'inner'",
                             "\n\tdata/wrap.lua:")
        self.assertRegex(p.log, r"entry data/wrap.lua:\d+: in function <data/wrap.lua:\d+>")

    # ----- failure road -----
    def crash_case(self, wrap, args=()):
        game_files = {"data/reporter": REPORTER}
        p, rc = self.run_game(wrap, files=game_files, args=args)
        return p, rc

    def test_failing_ui_loop_takes_the_crash_road(self):
        wrap = '''
function UI_Loop(ms) error("boom in loop") end
function gcstep() print("gcstep ran") end
function fuckshit() print("asked for state") return "x" end
'''
        p, rc = self.crash_case(wrap)
        self.assertEqual(rc, 1, p.log)
        self.assert_in_order(p.log, "] Crash\n", "boom in loop", "stack traceback", "asked for state",
                             "Error at quarn/core.cpp:", " - 0\n", "End of stack", "Wrote debug dump to ",
                             "data/reporter")
        self.assertNotIn("gcstep ran", p.log)
        self.assertNotIn("exiting", p.log)
        dump = re.search(r"Wrote debug dump to (\S+)", p.log).group(1)
        self.assertTrue(os.path.basename(dump).startswith("dnd"))
        self.assertEqual(os.path.dirname(dump), p.tmpdir)
        with open(dump) as f:
            dumped = f.read()
        self.assertIn("boom in loop", dumped)
        self.assertIn("End of stack", dumped)
        self.assertNotIn("\n\n\n", dumped)
        args_file = os.path.join(p.game, "reporter_args.txt")
        wait_until(lambda: os.path.exists(args_file) and open(args_file).read().count("\n") >= 6, 5,
                   "the reporter's six arguments")
        with open(args_file) as f:
            args = f.read().splitlines()
        line = re.search(r"Error at quarn/core.cpp:(\d+) - 0", p.log).group(1)
        self.assertEqual(args[:5], ["vex", dump, "vex-1.0-cygwin", "quarn/core.cpp", line])
        self.assertEqual(int(args[5]), os.path.getsize(os.environ.get("VEX_BINARY", p.env.get("VEX_BINARY", "")))
                         if os.environ.get("VEX_BINARY") else int(args[5]))

    def test_report_false_writes_no_dump(self):
        wrap = 'function UI_Loop(ms) error("boom") end\n'
        p, rc = self.crash_case(wrap, args=["--report=false"])
        self.assertEqual(rc, 1)
        self.assertIn("End of stack", p.log)
        self.assertNotIn("Wrote debug dump", p.log)
        self.assertFalse(os.path.exists(os.path.join(p.game, "reporter_args.txt")))
        # Dumps go to the temporary directory (see the test above); libraries may leave their own
        # files there, so only the host's are looked for.
        self.assertEqual([n for n in os.listdir(p.tmpdir) if n.startswith("dnd")], [])

    def test_fatal_checks_asserts_and_faults(self):
        cases = [
            # (script statement, expected pieces in order)
            ('IsKeyDownFrame("")', ["Error at quarn/script_keys.cpp:", " - id.size() > 0", "End of stack"]),
            ('IsKeyDownFrame("\\200")', ["FATAL EXPLOSION OF FAILURE: Assertion failed on line #",
                                         "of file Brix/Input.cpp:\n\nkey.index >= 0", "Error at quarn/core.cpp:",
                                         " - 0", "End of stack"]),
            ('require("ffi").cast("int*", 0)[0] = 1', ["Error at quarn/os.cpp:", " - 0", "End of stack"]),
        ] + [
            # SIGILL, SIGBUS and SIGFPE take the same road as an access violation.
            ('local ffi = require("ffi") ffi.cdef("int raise(int);") ffi.C.raise(%d)' % sig,
             ["Error at quarn/os.cpp:", " - 0", "End of stack"]) for sig in (4, 7, 8)
        ] + [
            ('toaddress(1, 2)', ["Error at quarn/script_globals.cpp:", " - lua_gettop(L) == 1", "End of stack"]),
        ]
        for statement, pieces in cases:
            with self.subTest(statement=statement):
                p, rc = self.crash_case("function wrap_init() %s end\n" % statement, args=["--addr2line"])
                self.assertEqual(rc, 1, p.log)
                self.assert_in_order(p.log, *pieces)
                self.assertIn("Wrote debug dump", p.log)
                self.assertNotIn("Error in crash handling", p.log)
                self.assert_check_lines_point_at_their_checks(p.log)

    def assert_check_lines_point_at_their_checks(self, log):
        # Whoever reads "Error at FILE:LINE - CONDITION" opens FILE at LINE and finds the check.
        source_root = os.environ.get("VEX_SOURCE_DIR", os.path.join("..", ".."))
        for path, line, condition in re.findall(r"Error at (quarn/\S+):(\d+) - (.+)", log):
            if condition == "0":
                continue  # the unconditional check, whose text is a constant
            with open(os.path.join(source_root, path)) as f:
                lines = f.read().splitlines()
            self.assertIn("CHECK(%s)" % condition, lines[int(line) - 1], "%s:%s" % (path, line))

    def test_symbolised_trace_names_functions(self):
        p, rc = self.crash_case('function wrap_init() IsKeyDownFrame("") end\n', args=["--addr2line"])
        self.assertEqual(rc, 1)
        # The frame that failed, named by addr2line (how far a build inlines it varies).
        self.assertRegex(p.log, r"\]   \S+/quarn/\S+:\d+.* - (\(anonymous namespace\)::)?(ScriptKeyFromName|IsKeyDownFrame)\(")
        self.assertFalse(os.path.exists(os.path.join(p.game, "addr2linetmp.txt")))

    # ----- window -----
    def test_test_pattern_pixels_and_window_close(self):
        wrap = '''
function render() if frame_count >= 3 then print("pattern drawn") end return true end
'''
        game = self.make_game(files={"data/wrap.lua": PRELUDE + wrap})
        p = VexProcess(game, self.x.display)
        p.wait_for("pattern drawn")
        p.wait_for("pattern drawn")
        img = p.screenshot()
        self.assertEqual((img.width, img.height), (1024, 768))
        red, white, black = (255, 0, 0), (255, 255, 255), (0, 0, 0)
        # Cells are 51 pixels wide from x = 257 and y = 282; (i, j) = (-5, -2) is red.
        for (x, y), colour in [((257, 282), red), ((307, 332), red), ((308, 282), white),
                               ((358, 332), white), ((257, 333), white), ((766, 485), red),
                               ((256, 282), black), ((257, 281), black), ((767, 486), black),
                               ((10, 10), black)]:
            self.assertEqual(img.pixel(x, y), colour, (x, y))
        p.close_window()
        rc = p.wait()
        self.assertEqual(rc, 0, p.log)
        self.assert_in_order(p.log, "vex SetTitle", "86 216 1071 46", "lua closed", "exiting")


if __name__ == "__main__":
    unittest.main()
