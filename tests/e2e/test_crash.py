"""The crash road ends every fault with exit code 1, the dump and the reporter, even when the
fault leaves the process in a state where ordinary code would hang or fault again."""
import os
import re
import subprocess
import unittest

from vexrun import PRELUDE, VEX, VexProcess, VexTestCase, wait_until

HELPER = os.environ.get("VEX_CRASH_HELPER", "")

# Records its arguments and the signals it was started with blocked.
REPORTER = """#!/bin/sh
# Read by the shell itself: a command it starts would see the shell blocking signals around
# its own fork.
while IFS= read -r line; do
  case "$line" in SigBlk:*) printf '%s\\n' "$line" > reporter_mask.txt;; esac
done < /proc/$$/status
for a in "$@"; do printf '%s\\n' "$a"; done > reporter_args.tmp
mv reporter_args.tmp reporter_args.txt
"""

# The main thread keeps logging every frame, so that a crash on another thread meets a log in use.
GAME = r'''
local ffi = require("ffi")
ffi.cdef[[
void abort(void);
void vex_fault_holding_allocator_lock(void);
void vex_fault_on_thread(void);
int vex_overflow_stack(void);
]]
helper = os.getenv("VEX_CRASH_HELPER")
function game_loop(ms)
  print("frame " .. frame_count)
  if frame_count == 3 then
    %s
  end
end
'''


def sanitized():
    out = subprocess.run(["ldd", VEX], capture_output=True, text=True).stdout
    return "libasan" in out


class CrashRoadTest(VexTestCase):
    def crash(self, statement, env=None, args=("--addr2line",)):
        game = self.make_game(files={"data/wrap.lua": PRELUDE + GAME % statement, "data/reporter": REPORTER})
        e = {"VEX_CRASH_HELPER": HELPER}
        e.update(env or {})
        p = VexProcess(game, self.x.display, list(args), env=e)
        # The road's watchdog ends it within seconds; a road that hangs fails here.
        rc = p.wait(40)
        return p, rc

    def assert_reported(self, p, rc, replay=True):
        self.assertEqual(rc, 1, p.log)
        self.assertIn("frame 3", p.log)
        self.assertRegex(p.log, r"Error at quarn/os.cpp:\d+ - 0\n")
        self.assertIn("End of stack", p.log)
        self.assertNotIn("Error in crash handling", p.log)
        self.assertNotIn("took too long", p.log)
        dump = re.search(r"Wrote debug dump to (\S+)", p.log)
        self.assertTrue(dump, p.log)
        with open(dump.group(1)) as f:
            dumped = f.read()
        self.assertIn("frame 3\n", dumped)
        self.assertRegex(dumped, r"Error at quarn/os.cpp:\d+ - 0\n(.|\n)*End of stack\n")
        args_file = os.path.join(p.game, "reporter_args.txt")
        wait_until(lambda: os.path.exists(args_file), 5, "the reporter's arguments")
        with open(args_file) as f:
            args = f.read().splitlines()
        self.assertEqual(args[:4], ["vex", dump.group(1), "vex-1.0-cygwin", "quarn/os.cpp"])
        self.assertEqual(len(args), 6)
        # The replay ring lies beside the dump, where the reporter finds it; not for a fault on
        # another thread, while the main thread may still be changing the ring.
        self.assertEqual(replay, os.path.isfile(dump.group(1) + ".replay"))
        self.assertEqual(replay, "Wrote replay to %s.replay" % dump.group(1) in p.log)
        self.assertEqual(int(args[5]), os.path.getsize(VEX))
        with open(os.path.join(p.game, "reporter_mask.txt")) as f:
            self.assertRegex(f.read(), r"^SigBlk:\s+0+\n$")

    def test_faults_that_break_ordinary_code_still_end_with_dump_and_reporter(self):
        self.assertTrue(HELPER and os.path.exists(HELPER), "VEX_CRASH_HELPER not built")
        cases = [
            ("abort", 'ffi.C.abort()'),
            ("jump to a bad address", 'ffi.cast("void(*)(void)", 0x2b)()'),
            ("fault on another thread", 'ffi.load(helper).vex_fault_on_thread()'),
            ("stack overflow", 'ffi.load(helper).vex_overflow_stack()'),
        ]
        for name, statement in cases:
            with self.subTest(name):
                p, rc = self.crash(statement)
                self.assert_reported(p, rc, replay=name != "fault on another thread")

    def test_trace_of_a_jump_to_a_bad_address_starts_there(self):
        # No unwinder can walk from address 0x2b; the trace still starts at the faulting
        # instruction and goes on with the return address that the call left.
        p, rc = self.crash('ffi.cast("void(*)(void)", 0x2b)()', args=())
        self.assert_reported(p, rc)
        self.assertRegex(p.log, r"End of stack\n\n\[[^]]*\]   0000002b\n\[[^]]*\]   [0-9a-f]{8,}\n")

    def test_symbolising_writes_through_no_file_of_the_game(self):
        # A game directory may hold links with the names of the old temporary files.
        game = self.make_game(files={"precious.txt": "keep me\n", "data/reporter": REPORTER,
                                     "data/wrap.lua": PRELUDE + GAME % 'ffi.C.abort()'})
        for name in ("addr2linetmp.txt", "cppfilttmp.txt"):
            os.symlink(os.path.join(game, "precious.txt"), os.path.join(game, name))
        p = VexProcess(game, self.x.display, ["--addr2line"], env={"VEX_CRASH_HELPER": HELPER})
        rc = p.wait(40)
        self.assert_reported(p, rc)
        self.assertRegex(p.log, r"\]   \S+/quarn/\S+\.cpp:\d+.* - \S+")
        with open(os.path.join(game, "precious.txt")) as f:
            self.assertEqual(f.read(), "keep me\n")

    @unittest.skipIf(sanitized(), "the sanitizer runtime must come first; it cannot be preloaded after")
    def test_fault_while_the_allocator_is_locked(self):
        p, rc = self.crash('ffi.C.vex_fault_holding_allocator_lock()', env={"LD_PRELOAD": HELPER})
        self.assert_reported(p, rc)


if __name__ == "__main__":
    unittest.main()
