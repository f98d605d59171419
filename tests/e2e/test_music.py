"""Sounds under a script's control end to end: streamed music (sample-exact loops, pause,
resume, stop, frames of 200 ms, the memory a ten-minute file takes), files that cannot be
played, and volume, pan, pitch and positions heard in what OpenAL Soft's wave-file backend
wrote."""
import array
import math
import os
import re
import subprocess
import tempfile
import unittest

from test_crash import sanitized
from test_sound import RATE, SoundCase, active_runs, need_sox, read_channels, read_output, synth, tone_levels


def decoded(path):
    """The samples of a sound file as sox decodes it (mono)."""
    out = path + ".decoded.wav"
    subprocess.run(["sox", path, "-e", "floating-point", "-b", "32", out], check=True)
    return read_output(out)[1]


def align(output, source, search=40):
    """(start, gain) at which `output` holds `source` scaled, found around its first sound."""
    first = next(i for i, x in enumerate(output) if abs(x) > 1e-4)
    ref = range(2000, 4000)
    energy = sum(source[j] ** 2 for j in ref)
    best = None
    for start in range(max(0, first - search), first + 5):
        gain = sum(output[start + j] * source[j] for j in ref) / energy
        error = max(abs(output[start + j] - gain * source[j]) for j in range(100, 4000))
        if best is None or error < best[0]:
            best = (error, start, gain)
    return best[1], best[2]


def looped_error(output, source, start, gain, first, last):
    """Largest difference between output[first:last] and the source looped from `start`."""
    n = len(source)
    return max(abs(output[i] - gain * source[(i - start) % n]) for i in range(first, last))


class MusicE2E(SoundCase):
    def setUp(self):
        super().setUp()
        need_sox(self)
        self.files = tempfile.mkdtemp(prefix="vexmusic")
        self.addCleanup(subprocess.run, ["rm", "-rf", self.files])
        # One second of a 441 Hz tone: 441 whole periods, so that looping it is seamless.
        self.music = os.path.join(self.files, "music.ogg")
        synth(self.music, 1.0, 441)
        self.source = decoded(self.music)

    def test_loop_is_sample_exact_and_pause_resume_stop(self):
        log, (rate, out) = self.run_scene("music_loop", {"music.ogg": ("copy", self.music)})
        self.assertIn("music started playing=true duration=1.000", log)
        self.assertIn("music stopped playing=false tell=0.000", log)
        self.assertEqual(RATE, rate)
        start, gain = align(out, self.source)
        self.assertGreater(gain, 0.3)
        # Through two loop points the output is the file over and over, to the sample.
        n = len(self.source)
        self.assertLess(looped_error(out, self.source, start, gain, start, start + 2 * n + 2000), 1e-3)
        runs = active_runs(tone_levels(out, rate, 441, 0.01), 0.01, 0.03)
        self.assertEqual(2, len(runs), runs)
        (first, first_length), (second, second_length) = runs
        self.assertAlmostEqual(2.5, first_length, delta=0.15)   # played, then paused
        self.assertAlmostEqual(0.5, second - first - first_length, delta=0.15)
        self.assertAlmostEqual(1.0, second_length, delta=0.15)  # resumed, then stopped
        self.assertGreater(len(out) / rate - (second + second_length), 0.3)
        # Paused half a second into the third time round, and resumed from there without a click:
        # the second stretch is the file looped on from where it was paused. (The file is a pure
        # tone except for the encoder's edge at its start, which tells where in it a stretch
        # that passes the loop point is.)
        # Where it paused follows from the game time between Play and Pause (a loaded machine
        # runs the pause a long frame late), a second a loop.
        played_ms = int(re.search(r"music started .* at (\d+) ms", log).group(1))
        paused_at, paused_ms = re.search(r"music paused at (\S+) after (\d+) ms", log).groups()
        paused_at = float(paused_at)
        off = abs(paused_at - (int(paused_ms) - played_ms) / 1000.0) % 1.0
        self.assertLess(min(off, 1.0 - off), 0.1, log)
        resumed, end = int(second * rate) + 400, int((second + second_length) * rate) - 400
        near = int(paused_at * rate) + 400
        errors = {k: looped_error(out, self.source, resumed - k, gain, resumed, end)
                  for k in range(near - 2000, near + 2000)
                  if abs(out[resumed] - gain * self.source[k % n]) < 2e-3}
        self.assertLess(min(errors.values()), 1e-3)

    def test_streaming_keeps_up_with_frames_of_200_ms(self):
        log, (rate, out) = self.run_scene("music_slow_frames", {"music.ogg": ("copy", self.music)})
        self.assertIn("music stopped", log)
        start, gain = align(out, self.source)
        runs = active_runs(tone_levels(out, rate, 441, 0.01), 0.01, 0.03)
        self.assertEqual(1, len(runs), runs)
        self.assertGreater(runs[0][1], 2.5)
        end = int((runs[0][0] + runs[0][1]) * rate) - 1000
        self.assertLess(looped_error(out, self.source, start, gain, start, end), 1e-3)

    def test_a_restart_stops_the_music_of_the_closed_scripts(self):
        # Otherwise every F12 (and every saved file under --watch) would add one more copy of a
        # looping piece of music that no script can reach any more.
        def restart_once_playing(proc):
            proc.wait_for("music heard")
            proc.window_id()
            proc.xdotool("key", "F12")
            proc.wait_for("second state running")
        log, (rate, out) = self.run_scene("music_restart", {"music.ogg": ("copy", self.music)},
                                          drive=restart_once_playing)
        runs = active_runs(tone_levels(out, rate, 441, 0.01), 0.01, 0.03)
        self.assertEqual(1, len(runs), runs)
        # The second state runs 1.5 s of game time without music before it ends the game.
        self.assertGreater(len(out) / rate - (runs[0][0] + runs[0][1]), 1.2, runs)

    def test_unplayable_files_give_nil_and_one_log_line(self):
        short = os.path.join(self.files, "short.ogg")
        synth(short, 0.2, 500)
        log, _ = self.run_scene("music_files", {
            "broken.ogg": ("bytes", b"OggS" + bytes(range(256)) * 8),
            "empty.wav": ("bytes", b""),
            "fifo.ogg": ("fifo", None),
            "adir": ("dir", None),
            "short.ogg": ("copy", short),
        }, backend="null")
        self.assertIn("still running", log)
        for name in ("missing.ogg", "broken.ogg", "empty.wav", "fifo.ogg", "adir"):
            for function in ("Sound_Stream", "Sound_Load"):
                with self.subTest(function=function, name=name):
                    kind = "stream" if function == "Sound_Stream" else "load"
                    self.assertIn("%s %s false" % (kind, name), log)
                    self.assertEqual(1, log.count('%s: cannot play "%s": ' % (function, name)), log)
        self.assertIn('"missing.ogg": No such file or directory', log)
        self.assertIn('"fifo.ogg": not a regular file', log)
        self.assertIn('"adir": it is a directory', log)
        self.assertIn("stream short.ogg true", log)
        self.assertIn("load short.ogg true", log)

    def test_ten_minute_stream_memory(self):
        long_ogg = os.path.join(self.files, "long.ogg")
        synth(long_ogg, 600, 441, 0.3, 22050, 2)
        log, _ = self.run_scene("music_memory", {"long.ogg": ("copy", long_ogg), "short.ogg": ("copy", self.music)},
                                backend="null")
        self.assertIn("duration 600.0 playing true at 59", log)
        growth = int(log.split("rss growth kB ")[1].split()[0])
        if sanitized():
            return  # the sanitizer's allocator keeps freed memory aside: the resident set says nothing
        # Decoded whole it would take 50 MB.
        self.assertLess(growth, 2048, log)


class ControlE2E(SoundCase):
    def test_volume_pan_pitch_and_positions(self):
        need_sox(self)
        files = tempfile.mkdtemp(prefix="vexcontrol")
        self.addCleanup(subprocess.run, ["rm", "-rf", files])
        stereo = os.path.join(files, "stereo.wav")
        synth(stereo, 2.0, 300, 0.3, RATE, 2)
        log, _ = self.run_scene("control", {"tone.wav": ("tone", (1000, 1.5)), "stereo.wav": ("copy", stereo)})
        self.assertIn("loaded\tfalse\t1.5", log)
        rate, channels, samples = read_channels(self.output)
        self.assertEqual(2, channels)
        left = array.array("f", samples[0::2])
        right = array.array("f", samples[1::2])

        def turns(freq, expected):
            """Mean (left, right) level of each stretch in which `freq` sounds."""
            window = 0.01
            both = [l + r for l, r in zip(tone_levels(left, rate, freq, window), tone_levels(right, rate, freq, window))]
            # (Starting and stopping a sound mid-wave clicks: a blip in every band, not a turn.)
            runs = [r for r in active_runs(both, window, 0.02) if r[1] > 0.05]
            self.assertEqual(expected, len(runs), runs)
            levels = []
            for start, length in runs:
                a, b = int(start / window) + 3, int((start + length) / window) - 3
                levels.append((sum(tone_levels(left[a * 441:b * 441], rate, freq, window)) / (b - a),
                               sum(tone_levels(right[a * 441:b * 441], rate, freq, window)) / (b - a)))
            return levels

        full, half, pan_left, pan_right, _ = turns(1000, 5)  # the last: played after a seek
        self.assertAlmostEqual(full[0], full[1], delta=0.05 * full[0])          # centred
        self.assertAlmostEqual(0.5, half[0] / full[0], delta=0.03)              # volume 0.5
        self.assertAlmostEqual(0.5, half[1] / full[1], delta=0.03)
        self.assertLess(pan_left[1], 0.1 * pan_left[0])                           # all left
        self.assertLess(pan_right[0], 0.1 * pan_right[1])                         # all right
        # Pitch 1.5 plays the 1000 Hz tone at 1500 Hz.
        pitched = turns(1500, 1)
        self.assertGreater(pitched[0][0], 0.8 * full[0])
        stereo_turns = turns(300, 3)  # panned left, panned right, then the seek
        self.assertLess(stereo_turns[0][1], 0.1 * stereo_turns[0][0])
        self.assertLess(stereo_turns[1][0], 0.1 * stereo_turns[1][1])
        self.assertIn("stream seek 1.250", log)
        # Paused 0.3 s of game time after playing from 1.25 s (later on a loaded machine).
        sought_ms = int(re.search(r"stream seek 1\.250 at (\d+) ms", log).group(1))
        paused, paused_ms = re.search(r"stream paused (\S+) after (\d+) ms", log).groups()
        self.assertAlmostEqual(1.25 + (int(paused_ms) - sought_ms) / 1000.0, float(paused), delta=0.15)
        self.assertIn("effect seek 0.50", log)
        self.assertIn("finished false 0.00", log)
        self.assertIn("calls on a finished source done", log)


if __name__ == "__main__":
    unittest.main()
