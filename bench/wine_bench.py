"""The Windows host under Wine beside the native Linux host, on an empty game: start-up to the
first frame and wall time per idle frame, on Mesa's software rasteriser and on its no-op driver
(GALLIUM_NOOP=1, which skips drawing and so shows the hosts' own cost, as on a GPU).

Usage: python3 bench/wine_bench.py [build dir] [windows build dir]
       (defaults build/ and build-windows/; runs under its own virtual X server and Wine prefix)
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(root, "tests", "e2e"))
import vexrun  # noqa: E402

sys.path.insert(0, os.path.join(root, "bench"))
from host_bench import EMPTY_GAME  # noqa: E402  (marks its first, 100th and last frames)

build = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(root, "build")
win_build = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else os.path.join(root, "build-windows")
VEX = os.path.join(build, "vex")
EXE = os.path.join(win_build, "host", "vex.exe")
RUNS = 5


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run(cmd, cwd, env, frames):
    """(seconds to the first frame, seconds per frame from the 100th to the last)."""
    env = dict(env, VEX_BENCH_FRAMES=str(frames))
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    marks = {}
    # Up to the last frame's line only: Wine's own services, started by the first run, hold the
    # pipe open after the host has gone.
    for line in proc.stderr:
        for mark in (b"FIRST", b"FRAME100", b"LAST"):
            if line.rstrip().endswith(mark) and mark not in marks:
                marks[mark] = time.perf_counter() - start
        if b"LAST" in marks:
            break
    if proc.wait() != 0 or b"FIRST" not in marks or b"LAST" not in marks:
        raise SystemExit("%s failed (status %d)" % (cmd[-1], proc.returncode))
    if frames <= 100:
        return marks[b"FIRST"], None
    return marks[b"FIRST"], (marks[b"LAST"] - marks[b"FRAME100"]) / (frames - 100)


def measure(cmd, cwd, env):
    firsts = [run(cmd, cwd, env, 1)[0] for _ in range(RUNS)]
    frames = [run(cmd, cwd, env, 1100)[1] for _ in range(3)]
    return statistics.median(firsts), min(frames) * 1000


def main():
    for path in (VEX, EXE):
        if not os.path.isfile(path):
            raise SystemExit("no host at %s (build it first)" % path)
    xvfb = vexrun.Xvfb()
    work = tempfile.mkdtemp(prefix="vexwinebench")
    try:
        game = os.path.join(work, "game")
        os.makedirs(os.path.join(game, "data"))
        with open(os.path.join(game, "data", "wrap.lua"), "w") as f:
            f.write(EMPTY_GAME)
        shutil.copy(os.path.join(root, "data", "Sansation_Regular.ttf"), os.path.join(game, "data"))
        runtime = os.path.dirname(subprocess.run(["x86_64-w64-mingw32-g++-posix", "-print-file-name=libstdc++-6.dll"],
                                                 capture_output=True, text=True, check=True).stdout.strip())
        dlls = [os.path.join(win_build, "deps", "prefix", "bin"), runtime, "/usr/x86_64-w64-mingw32/lib"]
        os.mkdir(os.path.join(work, "tmp"))
        base = dict(vexrun.hermetic_env(game), DISPLAY=xvfb.display)
        wine = dict(base, WINEPREFIX=os.path.join(work, "prefix"), WINEDEBUG="-all", TMPDIR=os.path.join(work, "tmp"),
                    WINEDLLOVERRIDES="mscoree,mshtml=", WINEPATH=";".join(windows_path(d) for d in dlls))
        started = time.perf_counter()
        subprocess.run(["wineboot", "-i"], env=wine, capture_output=True, check=True)
        print("new Wine prefix: %.1f s" % (time.perf_counter() - started))
        # One server for the whole bench, as on a desktop where Wine is already running.
        server = subprocess.Popen(["wineserver", "-f", "-p"], env=wine)
        try:
            print("%-58s %9s %9s %7s" % ("figure", "native", "wine", "ratio"))
            for driver, extra in (("software rasteriser", {}), ("no-op driver", {"GALLIUM_NOOP": "1"})):
                native = measure([VEX], game, dict(base, **extra))
                windows = measure(["wine", EXE], game, dict(wine, **extra))
                print("%-58s %9.3f %9.3f %7.2f" % ("start to first frame (s, median), " + driver,
                                                     native[0], windows[0], windows[0] / native[0]))
                print("%-58s %9.3f %9.3f %7.2f" % ("wall time per idle frame (ms), " + driver,
                                                     native[1], windows[1], windows[1] / native[1]))
        finally:
            subprocess.run(["wineserver", "-k"], env=wine)
            server.wait()
    finally:
        xvfb.stop()
        shutil.rmtree(work, True)


if __name__ == "__main__":
    main()
