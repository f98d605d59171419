"""Record and replay: a recorded session of the demo (with an F12 restart and a live reload in it)
replays to the same pictures; the crash road's ring replays to the same failure; a game that
reads the clock, or edited scripts, diverge at the frame where they differ; recordings that
cannot be read end the host with one line; the error screen saves the recording that led to it."""
import os
import re
import shutil
import struct

from test_pictures import read_png
from vexrun import SOURCE_DIR, VexProcess, VexTestCase, wait_until

DATA = os.path.join(SOURCE_DIR, "data")

WRAP = r'''
function generic_wrap(f, ...)
  local results = {xpcall(f, function(e) return debug.traceback(tostring(e), 2) end, ...)}
  if not results[1] then error(results[2], 0) end
  return unpack(results, 2, table.maxn(results))
end
function gcstep() end
function render() return false end
function wrap_init() print("READY") end
'''

# Counts its frames and the time it was given in the state it hands over. A press of k dooms it
# to fail a random number of frames later; the failing function is a few calls deep.
DOOMED = WRAP + r'''
state = {frame = 0, doom = -1, ms = 0}
function fuckshit() return state.frame .. " " .. state.doom .. " " .. state.ms end
function de_fuckshit(s)
  local f, d, m = s:match("^(%-?%d+) (%-?%d+) (%-?%d+)$")
  state.frame, state.doom, state.ms = tonumber(f), tonumber(d), tonumber(m)
end
function UI_Key(name, char, kind)
  if name == "k" and kind == "press" and state.doom < 0 then
    state.doom = state.frame + math.random(20, 80)
    print("DOOMED for frame " .. state.doom)
  end
end
local function explode(n) error("boom at game frame " .. n) end
local function check() if state.frame == state.doom then explode(state.frame) end end
function UI_Loop(ms)
  state.frame = state.frame + 1
  state.ms = state.ms + ms
  if state.ms >= 2500 and not said then said = true print("PLAYED 2.5 s") end
  check()
end
'''

# Plays %(frames)d frames (drawing a random number each 10th) and ends itself; %(extra)s is code
# run each frame with the frame's number in n.
COUNTED = WRAP + r'''
n, total = 0, 0
function fuckshit() return nil end
function UI_Key() end
function UI_Loop(ms)
  n, total = n + 1, total + ms
  if n %% 10 == 0 then last = math.random() end
  %(extra)s
  if n == %(frames)d then print("PLAYED " .. total .. " ms") TriggerExit() end
end
'''

TRACEBACK = r"(data/wrap\.lua:\d+: boom at game frame \d+\nstack traceback:(?:\n\t.*)+)"


def counted(extra="", frames=120):
    return COUNTED % {"extra": extra, "frames": frames}


class ReplayTest(VexTestCase):
    def run_vex(self, game, args, timeout=120):
        p = VexProcess(game, self.x.display, list(args))
        self.addCleanup(p.kill)
        return p, p.wait(timeout)

    def focus(self, p):
        p.xdotool("windowfocus", "--sync", p.window_id())

    def test_the_demo_replays_pixel_for_pixel_through_a_restart_and_a_live_reload(self):
        game = self.make_game()
        shutil.copytree(DATA, os.path.join(game, "data"), dirs_exist_ok=True)
        shots = ["--shot_frames=500,1000,2000"]
        p = VexProcess(game, self.x.display,
                       ["--watch", "--max_fps=200", "--record=demo.vexrec"] + shots + ["play", "autopilot", "seed=9"])
        self.addCleanup(p.kill)
        p.wait_for("demo: Comet Catcher ready")
        self.focus(p)
        p.xdotool("key", "F12")
        p.wait_for("demo: state restored")
        with open(os.path.join(game, "data", "wrap.lua"), "a") as f:
            f.write("\n-- saved again: a live reload\n")
        p.wait_for("Saved data/wrap.lua: restarting the scripts")
        p.wait_count("demo: state restored", 2)
        p.wait_until(lambda: os.path.exists(os.path.join(game, "frame-2000.png")), 60, "frame 2000's picture")
        p.close_window()
        self.assertEqual(0, p.wait(), p.log)
        restored_at = [int(f) for f in re.findall(r"^\[ *(\d+)f[^\]]*\] demo: state restored", p.log, re.M)]
        self.assertEqual(2, len(restored_at), p.log)
        self.assertLess(max(restored_at), 2000, "both restarts come inside the frames compared")
        recorded = {}
        for n in (500, 1000, 2000):
            os.rename(os.path.join(game, "frame-%d.png" % n), os.path.join(game, "recorded-%d.png" % n))
            recorded[n] = read_png(os.path.join(game, "recorded-%d.png" % n))

        q, rc = self.run_vex(game, ["--watch", "--replay=demo.vexrec", "--replay-exit"] + shots)
        self.assertEqual(0, rc, q.log)
        self.assertNotIn("diverged", q.log)
        self.assertRegex(q.log, r"Replay: the recording ends after frame \d+; closing the window")
        self.assertEqual(restored_at, [int(f) for f in re.findall(r"^\[ *(\d+)f[^\]]*\] demo: state restored", q.log,
                                                                   re.M)])
        for n in (500, 1000, 2000):
            self.assertTrue(recorded[n] == read_png(os.path.join(game, "frame-%d.png" % n)),
                            "frame %d differs from the recorded run's" % n)

    def test_the_crash_ring_replays_to_the_same_failure_at_the_same_frame(self):
        reporter = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.tmp\nmv args.tmp args.txt\n"
        game = self.make_game(files={"data/wrap.lua": DOOMED, "data/reporter": reporter})
        # A short ring cut at snapshots every second: the ring that comes with the crash starts
        # at a snapshot, not at the session's start.
        p = VexProcess(game, self.x.display, ["--replay_ring_seconds=1", "--replay_snapshot_seconds=1"])
        self.addCleanup(p.kill)
        p.wait_for("PLAYED 2.5 s")
        self.focus(p)
        p.xdotool("key", "k")
        self.assertEqual(1, p.wait(40), p.log)
        replay = p.wait_for(r"Wrote replay to (\S+)").group(1)
        dump = re.search(r"Wrote debug dump to (\S+)", p.log).group(1)
        self.assertEqual(dump + ".replay", replay)
        args_file = os.path.join(game, "args.txt")
        wait_until(lambda: os.path.exists(args_file), 5, "the reporter's arguments")
        with open(args_file) as f:
            args = f.read().splitlines()
        # The reporter's six arguments hold the dump; the replay lies beside it.
        self.assertEqual((6, dump), (len(args), args[1]))
        self.assertTrue(os.path.isfile(replay))
        doom = re.search(r"DOOMED for frame (\d+)", p.log).group(1)
        traceback = re.search(TRACEBACK, p.log).group(1)
        self.assertIn("boom at game frame " + doom, traceback)

        q, rc = self.run_vex(game, ["--report=false", "--replay=" + replay])
        self.assertEqual(1, rc, q.log)
        self.assertRegex(q.log, r"Replay: \S+, \d+ frames from a snapshot at frame [1-9]\d*")
        self.assertRegex(q.log, r"Replay: the scripts failed at frame \d+, as in the recorded run")
        self.assertEqual(traceback, re.search(TRACEBACK, q.log).group(1))
        self.assertNotIn("diverged", q.log)

    def test_a_replay_diverges_at_the_frame_where_the_game_reads_the_clock_or_its_scripts_changed(self):
        cases = [
            # (the game while recording, the game while replaying, the line the replay ends with)
            (counted("if n == 50 then started = os.clock() end"), None,
             r"diverged at frame 50: os\.clock returned \S+ where the recording has \S+"),
            (counted(), counted("if n == 30 then math.random() end"),
             r"diverged at frame 30: the scripts drew 2 random numbers, the recording 1"),
            (counted(), counted("if n == 40 then IsKeyDownFrame('a') end"),
             r"diverged at frame 40: the scripts asked for IsKeyDownFrame beyond the frame's recorded calls"),
            (counted("if n == 60 then IsKeyDownFrame('a') end"), counted(),
             r"diverged at frame 60: the scripts made fewer engine calls than recorded \(next: IsKeyDownFrame\)"),
            (counted(), counted("if n == 70 then Save_Read('x') end"),
             r"diverged at frame 70: the scripts asked for Save_Read beyond the frame's recorded calls"),
        ]
        for recorded, replayed, expected in cases:
            with self.subTest(expected=expected):
                game = self.make_game(files={"data/wrap.lua": recorded})
                p, rc = self.run_vex(game, ["--record=game.vexrec"])
                self.assertEqual(0, rc, p.log)
                if replayed:
                    with open(os.path.join(game, "data", "wrap.lua"), "w") as f:
                        f.write(replayed)
                q, rc = self.run_vex(game, ["--replay=game.vexrec", "--replay-exit"])
                self.assertEqual(1, rc, q.log)
                self.assertEqual(1, len(re.findall("diverged at frame", q.log)), q.log)
                self.assertRegex(q.log, expected)
        # The same game, unchanged, replays to its end: at the recorded pace with --replay-speed=1,
        # so that it takes at least the time the recorded frames took.
        game = self.make_game(files={"data/wrap.lua": counted()})
        p, rc = self.run_vex(game, ["--record=game.vexrec", "--max_fps=60"])
        self.assertEqual(0, rc, p.log)
        played = int(re.search(r"PLAYED (\d+) ms", p.log).group(1))
        q, rc = self.run_vex(game, ["--replay=game.vexrec", "--replay-exit", "--replay-speed=1"])
        self.assertEqual(0, rc, q.log)
        self.assertIn("PLAYED %d ms" % played, q.log)
        self.assertIn("Replay: the recording ends after frame 120; closing the window", q.log)
        seconds = lambda text: float(re.search(r"\[ *\d+f +([\d.]+)s[^\]]*\] " + re.escape(text), q.log).group(1))
        self.assertGreaterEqual(seconds("Replay: the recording ends") - seconds("READY"), played / 1000.0 * 0.9)

    def test_a_session_the_player_ended_by_closing_the_window_replays_to_its_end(self):
        # The frame in which the window closed draws nothing; the replay does not draw it either,
        # so render's engine calls match the recording to the last frame.
        game = self.make_game(files={"data/wrap.lua": counted(frames=100000).replace(
            "function render() return false end", "function render() mouse = GetMouseX() return false end")})
        p = VexProcess(game, self.x.display, ["--record=closed.vexrec"])
        self.addCleanup(p.kill)
        p.wait_for("READY")
        p.close_window()
        self.assertEqual(0, p.wait(), p.log)
        q, rc = self.run_vex(game, ["--replay=closed.vexrec", "--replay-exit"])
        self.assertEqual(0, rc, q.log)
        self.assertRegex(q.log, r"Replay: the recording ends after frame \d+; closing the window")
        self.assertNotIn("diverged", q.log)

    def test_recordings_that_cannot_be_read_end_the_host_with_one_clear_line(self):
        game = self.make_game(files={"data/wrap.lua": counted(frames=30)})
        self.assertEqual(0, self.run_vex(game, ["--record=good.vexrec"])[1])
        with open(os.path.join(game, "good.vexrec"), "rb") as f:
            good = f.read()
        future = good[:8] + struct.pack("<I", 99) + good[12:]
        cases = [
            (b"", r"not a VEX recording"),
            (b"#!/bin/sh\necho this is a script\n", r"not a VEX recording"),
            (good[:10], r"the file ends inside its header"),
            (good[:-3], r"the file ends inside frame 30"),
            (good + b"Z", r"unknown record at byte %d" % len(good)),
            (future, r"it is a recording of format version 99; this host reads version 1"),
        ]
        for data, reason in cases:
            with self.subTest(reason=reason):
                with open(os.path.join(game, "bad.vexrec"), "wb") as f:
                    f.write(data)
                p, rc = self.run_vex(game, ["--replay=bad.vexrec"])
                self.assertEqual(1, rc, p.log)
                lines = re.findall(r"Replay: cannot replay bad\.vexrec: (.*)", p.log)
                self.assertEqual(1, len(lines), p.log)
                self.assertRegex(lines[0], reason)
                self.assertNotIn("Error at", p.log)
                self.assertNotIn("READY", p.log)
        os.mkfifo(os.path.join(game, "fifo.vexrec"))  # would block a reader that opens it
        for name in ("missing.vexrec", "fifo.vexrec"):
            p, rc = self.run_vex(game, ["--replay=" + name])
            self.assertEqual(1, rc)
            self.assertIn("Replay: cannot replay %s: the file cannot be opened (no regular file there)" % name, p.log)

    def test_the_error_screen_saves_the_recording_that_led_to_the_error(self):
        game = self.make_game(files={"data/wrap.lua": DOOMED})
        p = VexProcess(game, self.x.display, ["--watch"])
        self.addCleanup(p.kill)
        p.wait_for("READY")
        self.focus(p)
        p.xdotool("key", "k")
        p.wait_for("The scripts stopped: the error screen waits")
        traceback = re.search(TRACEBACK, p.log).group(1)
        p.xdotool("key", "F9")
        saved = p.wait_for(r"Saved the recording that led to the error to (\S+)").group(1)
        self.assertEqual("error-1.replay", saved)
        p.xdotool("key", "Escape")
        self.assertEqual(1, p.wait(), p.log)

        q, rc = self.run_vex(game, ["--watch", "--replay=" + saved, "--replay-exit"])
        self.assertRegex(q.log, r"Replay: the scripts failed at frame \d+, as in the recorded run")
        self.assertEqual(traceback, re.search(TRACEBACK, q.log).group(1))
        self.assertNotIn("diverged", q.log)
        self.assertEqual(1, rc, q.log)
