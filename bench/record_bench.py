"""The cost of recording: the demo's CPU time per frame without any recording (ring off), with the
ring in memory (snapshots every 10 s) and with the ring and a --record file, taken in turns in the
same run;
the recording's bytes per minute of play; the process's memory over a long run with the ring off,
with snapshots (the ring's bound) and without (the default); and the replay's frames per second
against the live run's.

Usage: python3 bench/record_bench.py [build dir] [seconds per run] [rounds] [long-run seconds]
       (defaults: build, 20, 3, 120; the issue's ten-minute bound is a long run of 600)

The demo plays itself (play autopilot seed=11) as fast as the virtual X server lets it draw, with
OpenAL's silent null driver, under its own virtual X server. CPU time is the process's user and
system time from /proc (the software GL's drawing threads included), divided by the frames the
demo ran (the frame count of its last log line).
"""
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(root, "tests", "e2e"))
import vexrun  # noqa: E402

build = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(root, "build")
SECONDS = float(sys.argv[2]) if len(sys.argv) > 2 else 20
ROUNDS = int(sys.argv[3]) if len(sys.argv) > 3 else 3
LONG_SECONDS = float(sys.argv[4]) if len(sys.argv) > 4 else 120
VEX = os.path.join(build, "vex")
GAME_ARGS = ["play", "autopilot", "seed=11"]
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))


def last_frame(log):
    frames = re.findall(r"^\[ *(\d+)f", log, re.M)
    return int(frames[-1]) if frames else 0


def play(x, game, args, seconds, sample=None):
    """Runs the demo for `seconds` after it is ready; returns (cpu seconds, frames, log, samples)."""
    p = vexrun.VexProcess(game, x.display, args + GAME_ARGS, program=VEX)
    try:
        p.wait_for("demo: Comet Catcher ready", timeout=60)
        cpu0, frames0 = cpu_seconds(p.proc.pid), last_frame(p.log)
        samples = []
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            time.sleep(min(5, max(0.0, end - time.monotonic())))
            if sample:
                samples.append(sample(p.proc.pid))
        cpu = cpu_seconds(p.proc.pid) - cpu0
        p.close_window()
        p.wait(60)
        return cpu, last_frame(p.log) - frames0, p.log, samples
    finally:
        p.kill()


# The recording's own functions (quarn/record.cpp and the watched os functions).
RECORD_SYMBOLS = re.compile(r"\bRec[A-Z]\w*|ReadItem|Fnv|AppendFrameRecord|PutVar|PutStr|PutU32|PutF64|Scratch|"
                            r"RecordOrReplay|WatchedOsCall|TrimRing|FlushFile|PutValueHead|TakeValue|"
                            r"\(anonymous namespace\)::(Append|Take|Peek)\b")


def perf_share(x, game, seconds):
    """The share of the recording code in the CPU samples of a run with --record, by perf."""
    if not shutil.which("perf"):
        return None
    env = vexrun.hermetic_env(game)
    env["DISPLAY"] = x.display
    data = os.path.join(game, "perf.data")
    perf = subprocess.Popen(["perf", "record", "-F", "1999", "-o", data, VEX, "--record=perf.vexrec"] + GAME_ARGS,
                            cwd=game, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(seconds)  # the length of the run measured
    with open("/proc/%d/task/%d/children" % (perf.pid, perf.pid)) as f:
        os.kill(int(f.read().split()[0]), signal.SIGTERM)
    perf.wait(60)
    report = subprocess.run(["perf", "report", "-i", data, "--no-children", "--sort", "symbol"], capture_output=True,
                            text=True).stdout
    share = 0.0
    for line in report.splitlines():
        m = re.match(r"\s+([\d.]+)%\s+\[\.\]\s+(.*)", line)
        if m and RECORD_SYMBOLS.search(m.group(2)):
            share += float(m.group(1))
    return share


def main():
    x = vexrun.Xvfb()
    game = tempfile.mkdtemp(prefix="vexbench")
    try:
        shutil.copytree(os.path.join(root, "data"), os.path.join(game, "data"))
        # The ring with the demo's snapshots every 10 s (the demo's fuckshit takes "snapshot").
        modes = [("no recording (ring off)", ["--replay_ring_seconds=0"]),
                 ("ring in memory", ["--replay_snapshot_seconds=10"]),
                 ("ring and --record file", ["--replay_snapshot_seconds=10", "--record=bench.vexrec"])]
        per_frame = {name: [] for name, _ in modes}
        fps = []
        record_bytes_per_min = []
        for _ in range(ROUNDS):
            for name, args in modes:
                t0 = time.monotonic()
                cpu, frames, log, _ = play(x, game, args, SECONDS)
                per_frame[name].append(cpu / max(frames, 1) * 1e6)
                if args[-1].startswith("--record"):
                    wall = time.monotonic() - t0
                    size = os.path.getsize(os.path.join(game, "bench.vexrec"))
                    record_bytes_per_min.append(size / wall * 60)
                    fps.append(frames / SECONDS)
        base = statistics.median(per_frame[modes[0][0]])
        print("CPU per demo frame (median of %d runs of %.0f s each, in turns):" % (ROUNDS, SECONDS))
        for name, _ in modes:
            m = statistics.median(per_frame[name])
            print("  %-26s %8.1f us  (%+.1f%%)  runs: %s" % (name, m, (m / base - 1) * 100,
                                                          ", ".join("%.1f" % v for v in per_frame[name])))
        print("Recording size: %.0f bytes per minute of play at the live frame rate (median), %.1f bytes per "
              "frame, so %.0f bytes per minute at 60 frames per second"
              % (statistics.median(record_bytes_per_min),
                 statistics.median(record_bytes_per_min) / 60 / statistics.median(fps),
                 statistics.median(record_bytes_per_min) / statistics.median(fps) * 60))
        share = perf_share(x, game, SECONDS)
        if share is not None:
            print("perf: the recording's functions take %.2f%% of the CPU samples of a run with --record" % share)

        # Replay of the last recording, as fast as it draws, against the live run's frame rate.
        t0 = time.monotonic()
        p = vexrun.VexProcess(game, x.display, ["--replay=bench.vexrec", "--replay-exit"], program=VEX)
        p.wait(600)
        m = re.search(r"Replay: \S+, (\d+) frames", p.log)
        replay_frames = int(m.group(1)) if m else 0
        print("Replay: %d frames in %.1f s: %.0f frames per second; live runs: %.0f frames per second (median)"
              % (replay_frames, time.monotonic() - t0, replay_frames / (time.monotonic() - t0), statistics.median(fps)))
        if "diverged" in p.log:
            print("  (the replay diverged: %s)" % re.search(r"diverged at .*", p.log).group(0))

        # The ring's memory bound: the resident size over a long run with the ring on and off.
        for name, args in (("ring off", ["--replay_ring_seconds=0"]),
                           ("ring of 60 s, snapshots every 10 s", ["--replay_snapshot_seconds=10"]),
                           ("ring without snapshots (the default: from the start, up to 32 MB)", [])):
            _, frames, _, samples = play(x, game, args, LONG_SECONDS, sample=rss_kb)
            print("Resident size over %.0f s (%d frames), %s: first %d kB, peak %d kB, last %d kB"
                  % (LONG_SECONDS, frames, name, samples[0], max(samples), samples[-1]))
    finally:
        shutil.rmtree(game, ignore_errors=True)
        x.stop()


if __name__ == "__main__":
    main()
