"""The host at run time: script calls from coroutines, and a window that draws nothing."""
import os
import re
import subprocess
import time
import unittest

from vexrun import PRELUDE, VexProcess, VexTestCase

# "[ 123f   4.567s   wrap.lua:  12] alive": the host's own frame counter and clock.
ALIVE = re.compile(r"\[\s*(\d+)f\s+([\d.]+)s\s+[^\]]*\] alive\n")


def alive_lines(log):
    return [(int(f), float(t)) for f, t in ALIVE.findall(log)]


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS for %d" % pid)


class RuntimeTest(VexTestCase):
    def start(self, wrap, args=()):
        game = self.make_game(files={"data/wrap.lua": PRELUDE + wrap})
        env = {"ALSOFT_DRIVERS": "null", "XDG_RUNTIME_DIR": os.path.join(game, "run")}
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        p = VexProcess(game, self.x.display, args, env=env)
        self.addCleanup(p.kill)
        return p

    def test_script_calls_answer_for_the_calling_coroutine(self):
        wrap = r'''
function wrap_init()
  print("co address " .. coroutine.wrap(function() return toaddress({}) end)())
  -- (not tail calls: those would leave the coroutine without a level 1)
  print("co entry " .. coroutine.wrap(function() local e = get_stack_entry(1) return e end)())
  local stack = coroutine.wrap(function() local s = debugstack_annotated() return s end)()
  print("co stack levels " .. select(2, stack:gsub("\n\t", "")))
  TriggerExit()
end
'''
        p = self.start(wrap)
        rc = p.wait()
        self.assertEqual(rc, 0, p.log)
        self.assertRegex(p.log, r"co address (0x)?[0-9a-f]+\n")
        self.assertRegex(p.log, r"co entry data/wrap.lua:\d+: in function <data/wrap.lua:\d+>\n")
        self.assertIn("co stack levels 1\n", p.log)  # the coroutine's one function, nothing of the caller

    def test_wrong_argument_count_to_toaddress_in_a_coroutine_is_still_fatal(self):
        wrap = r'''
function wrap_init()
  coroutine.wrap(function() return toaddress({}, 2) end)()
  print("not reached")
end
'''
        p = self.start(wrap, args=["--report=false"])
        rc = p.wait()
        self.assertEqual(rc, 1, p.log)
        self.assertIn("- lua_gettop(L) == 1\n", p.log)
        self.assertNotIn("not reached", p.log)

    def test_hidden_window_runs_at_a_bounded_rate_and_flat_memory(self):
        wrap = r'''
function wrap_init() Perfbar_Set(true) end
local since = 0
function game_loop(ms)
  since = since + ms
  if since >= 200 then
    since = 0
    print("alive")
  end
end
'''
        p = self.start(wrap)
        p.wait_for("alive")
        wid = p.window_id()
        subprocess.run(["xdotool", "windowunmap", wid], env=p.env, check=True)
        p.wait_until(lambda: "IsUnMapped" in subprocess.run(["xwininfo", "-id", wid], env=p.env,
                                                             capture_output=True, text=True).stdout,
                     what="the window unmapped")
        # The host settles into hidden passes: a few more game ticks after the unmapping.
        p.wait_count(ALIVE.pattern, len(alive_lines(p.log)) + 3)
        first_line = len(alive_lines(p.log))
        rss_before = rss_kb(p.proc.pid)
        time.sleep(3.0)  # the span over which the hidden rate and memory are measured
        rss_after = rss_kb(p.proc.pid)
        lines = alive_lines(p.log)
        subprocess.run(["xdotool", "windowmap", wid], env=p.env, check=True)
        hidden = lines[first_line:]
        self.assertGreaterEqual(len(hidden), 5, p.log[-3000:])
        frames = hidden[-1][0] - hidden[0][0]
        seconds = hidden[-1][1] - hidden[0][1]
        fps = frames / seconds
        # Undrawn passes pause a few milliseconds each: a couple of hundred a second at most
        # (tens of thousands without the pause), and the game keeps running.
        self.assertLess(fps, 500, "%d frames in %.2f s" % (frames, seconds))
        self.assertGreater(fps, 5, "%d frames in %.2f s" % (frames, seconds))
        self.assertLess(rss_after - rss_before, 2048, "RSS %d kB -> %d kB" % (rss_before, rss_after))
        # Shown again, it ends normally.
        p.request_quit()
        self.assertEqual(p.wait(), 0, p.log[-3000:])
        self.assertIn("exiting", p.log)


if __name__ == "__main__":
    unittest.main()
