"""Sound effects end to end: the real host with OpenAL Soft's file ("wave") backend, whose
mixed output is analysed, its silent "null" backend, and no usable backend at all."""
import array
import math
import os
import shutil
import struct
import subprocess
import tempfile
import unittest
import wave

import vexrun

SCENES = os.path.join(vexrun.FIXTURES, "sound", "scenes")
RATE = 44100


def tone_wav(path, freq, seconds, amplitude=0.3):
    frames = int(seconds * RATE)
    data = array.array("h", (int(32767 * amplitude * math.sin(2 * math.pi * freq * i / RATE))
                             for i in range(frames)))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data.tobytes())


def read_output(path):
    """(rate, mono samples) of the backend's file: float or 16-bit PCM, any channel count."""
    rate, channels, samples = read_channels(path)
    mono = array.array("f", (sum(samples[i:i + channels]) / channels
                             for i in range(0, len(samples) - channels + 1, channels)))
    return rate, mono


def read_channels(path):
    """(rate, channel count, interleaved samples) of the backend's file."""
    with open(path, "rb") as f:
        raw = f.read()
    if raw[:4] != b"RIFF" or raw[8:12] != b"WAVE":
        raise AssertionError("not a WAV file: %s" % path)
    pos, fmt, data = 12, None, None
    while pos + 8 <= len(raw):
        kind, size = raw[pos:pos + 4], struct.unpack("<I", raw[pos + 4:pos + 8])[0]
        body = raw[pos + 8:pos + 8 + size]
        if kind == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif kind == b"data":
            data = raw[pos + 8:] if size == 0 or pos + 8 + size > len(raw) else body
            break
        pos += 8 + size + (size & 1)
    tag, channels, rate, _, _, bits = fmt
    if tag == 0xFFFE:  # extensible: the real format is in the sub-format GUID
        tag = struct.unpack("<H", raw[raw.index(b"fmt ") + 8 + 24:][:2])[0]
    if tag == 3 and bits == 32:
        samples = array.array("f")
        samples.frombytes(data[:len(data) // 4 * 4])
    elif tag == 1 and bits == 16:
        samples = array.array("h")
        samples.frombytes(data[:len(data) // 2 * 2])
        samples = array.array("f", (s / 32768.0 for s in samples))
    else:
        raise AssertionError("unexpected output format %r" % (fmt,))
    return rate, channels, samples


def tone_levels(samples, rate, freq, window=0.02):
    """Amplitude of one frequency in consecutive windows (Goertzel)."""
    n = int(rate * window)
    coeff = 2 * math.cos(2 * math.pi * freq / rate)
    levels = []
    for start in range(0, len(samples) - n + 1, n):
        s1 = s2 = 0.0
        for x in samples[start:start + n]:
            s1, s2 = x + coeff * s1 - s2, s1
        power = s1 * s1 + s2 * s2 - coeff * s1 * s2
        levels.append(2 * math.sqrt(max(power, 0)) / n)
    return levels


def active_runs(levels, window, threshold):
    """[(start seconds, length seconds)] of the stretches where the level is above threshold."""
    runs, start = [], None
    for i, level in enumerate(levels + [0]):
        if level > threshold and start is None:
            start = i
        elif level <= threshold and start is not None:
            runs.append((start * window, (i - start) * window))
            start = None
    return runs


def need_sox(test):
    if shutil.which("sox") is None:
        test.skipTest("sox is needed to make Ogg Vorbis files")


def synth(path, seconds, freq, amplitude=0.3, rate=RATE, channels=1):
    """A sine tone of any format sox writes, made straight from its synthesiser."""
    subprocess.run(["sox", "-q", "-n", "-r", str(rate), "-c", str(channels), "-C", "-1", path,
                    "synth", str(seconds), "sine", str(freq), "vol", str(amplitude)], check=True)


class SoundCase(vexrun.VexTestCase):
    """Runs the sound fixture game with one scene and reads what was mixed."""

    def setUp(self):
        # OpenAL Soft's configuration lives outside the build and game directories, since the
        # library also reads one from beside the executable.
        self.conf_dir = tempfile.mkdtemp(prefix="vexalsoft")
        self.addCleanup(shutil.rmtree, self.conf_dir, True)

    def run_scene(self, scene, sounds=None, backend="wave", args=(), expect_rc=0, drive=None):
        """Runs the sound fixture with one scene; returns (log, output samples or None).
        `drive`, when given, is called with the running process (to send it keys)."""
        with open(os.path.join(SCENES, scene + ".lua")) as f:
            game = self.make_game("sound", {"data/scene.lua": f.read(), "data/prelude.lua": vexrun.PRELUDE})
        for name, (kind, value) in (sounds or {}).items():
            path = os.path.join(game, "data", name)
            if kind == "tone":
                tone_wav(path, *value)
            elif kind == "sox":  # (source tone args, target extension) through sox
                tone_wav(path + ".src.wav", *value)
                subprocess.run(["sox", "-q", path + ".src.wav", path], check=True)
                os.unlink(path + ".src.wav")
            elif kind == "synth":
                synth(path, *value)
            elif kind == "copy":
                shutil.copy(value, path)
            elif kind == "bytes":
                with open(path, "wb") as f:
                    f.write(value)
            elif kind == "dir":
                os.mkdir(path)
            elif kind == "fifo":
                os.mkfifo(path)
        out = os.path.join(self.conf_dir, "out.wav")
        conf = os.path.join(self.conf_dir, "alsoft.conf")
        with open(conf, "w") as f:
            f.write("[general]\ndrivers = %s\n[wave]\nfile = %s\n" % (backend, out))
        # ALSOFT_DRIVERS, when set around the test, would override the file's list.
        env = {"ALSOFT_CONF": conf, "ALSOFT_DRIVERS": backend}
        proc = vexrun.VexProcess(game, self.x.display, args=args, env=env)
        if drive:
            try:
                drive(proc)
            except BaseException:
                proc.kill()
                raise
        rc = proc.wait(60)
        log = proc.log
        self.assertEqual(expect_rc, rc, log)
        self.output = out
        samples = read_output(out) if backend == "wave" and os.path.exists(out) else None
        return log, samples

    def assert_started_sound(self, log):
        self.assertNotIn("Sound driver", log)


class SoundE2E(SoundCase):
    def test_played_effect_is_heard_once(self):
        log, (rate, samples) = self.run_scene("once", {"beep.wav": ("tone", (880, 0.3))})
        self.assert_started_sound(log)
        self.assertIn("SSLA 1, 1", log)
        self.assertIn("SSLB 0, 0", log)
        self.assertIn("played beep", log)
        levels = tone_levels(samples, rate, 880)
        runs = active_runs(levels, 0.02, 0.03)
        self.assertEqual(1, len(runs), runs)
        self.assertAlmostEqual(0.3, runs[0][1], delta=0.06)
        self.assertLess(max(tone_levels(samples, rate, 1500)), 0.01)  # nothing else was played

    def test_loop_plays_past_its_length_until_stopped(self):
        log, (rate, samples) = self.run_scene("loop_stop", {"tick.wav": ("tone", (660, 0.25))})
        self.assertIn("loop stopped", log)
        levels = tone_levels(samples, rate, 660)
        runs = active_runs(levels, 0.02, 0.03)
        self.assertEqual(1, len(runs), runs)  # one unbroken stretch
        start, length = runs[0]
        self.assertAlmostEqual(1.2, length, delta=0.25)  # several times the 0.25 s sample
        silent_tail = len(samples) / rate - (start + length)
        self.assertGreater(silent_tail, 0.5)  # and silence after Stop up to the end

    def test_loop_keeps_playing_after_its_handle_is_collected(self):
        log, (rate, samples) = self.run_scene("loop_collected", {"tick.wav": ("tone", (660, 0.25))})
        self.assertIn("handle collected", log)
        levels = tone_levels(samples, rate, 660)
        runs = active_runs(levels, 0.02, 0.03)
        self.assertEqual(1, len(runs), runs)
        start, length = runs[0]
        self.assertGreater(length, 1.3)
        # It plays on until the host shuts the sound down.
        self.assertLess(len(samples) / rate - (start + length), 0.3)

    def test_ogg_wins_over_wav(self):
        need_sox(self)
        log, (rate, samples) = self.run_scene(
            "prefer_ogg", {"tone.ogg": ("sox", (440, 0.4)), "tone.wav": ("tone", (1000, 0.4))})
        self.assertIn("played tone", log)
        ogg = max(tone_levels(samples, rate, 440))
        wav = max(tone_levels(samples, rate, 1000))
        self.assertGreater(ogg, 0.05)
        self.assertLess(wav, 0.01)

    def test_volume_is_quantised_and_applied(self):
        log, (rate, samples) = self.run_scene("volume", {"beep.wav": ("tone", (880, 0.3))})
        self.assertIn("played both", log)
        levels = tone_levels(samples, rate, 880)
        runs = active_runs(levels, 0.02, 0.01)
        self.assertEqual(2, len(runs), runs)
        peaks = []
        for start, length in runs:
            i = int(start / 0.02)
            inner = levels[i + 2:i + int(length / 0.02) - 2]  # skip the edges of each play
            peaks.append(sum(inner) / len(inner))
        self.assertAlmostEqual(0.5, peaks[1] / peaks[0], delta=0.04)
        # Two loads of the same file: one sample per quantised volume.
        self.assertEqual(2, log.count("SSLB 0, 0"))

    def test_without_device_the_game_runs_silently(self):
        # A backend list that names nothing usable: the device cannot be opened.
        log, _ = self.run_scene("silent", {"beep.wav": ("tone", (880, 0.3))}, backend="no_such_backend")
        self.assertEqual(1, log.count("Sound driver initialization failed, result"), log)
        self.assertIn("SSLA 1, 0", log)
        self.assertNotIn("SSLB", log)
        self.assertEqual(3, log.count("Cannot find sound effect beep"))
        # The file is there: the device is what is missing, and the log says so.
        self.assertEqual(3, log.count("Sound effect beep not loaded: there is no sound device"))
        self.assertIn("sound calls returned", log)
        self.assertRegex(log, r"still running after \d+ frames")

    def test_null_device_plays_silently(self):
        log, _ = self.run_scene("once", {"beep.wav": ("tone", (880, 0.3))}, backend="null")
        self.assert_started_sound(log)
        self.assertIn("SSLB 0, 0", log)
        self.assertIn("played beep", log)

    def test_missing_effect_with_working_device_is_fatal(self):
        log, _ = self.run_scene("missing", backend="null", args=["--noreport"], expect_rc=1)
        self.assertIn("Cannot find sound effect nosuch", log)
        self.assertRegex(log, r"Error at quarn/core_sound\.cpp:\d+ - 0")
        self.assertNotIn("survived a missing sound", log)
        # What was looked for, and the script line that asked for it.
        self.assertIn("Sound effect nosuch: none of data/nosuch.caf, data/nosuch.ogg, data/nosuch.wav, "
                      "data/nosuch.flac exists and decodes", log)
        self.assertRegex(log, r"the sound effect was asked for at:\nstack traceback:\n\tdata/scene\.lua:2:")


if __name__ == "__main__":
    unittest.main()
