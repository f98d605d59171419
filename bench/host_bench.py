"""Start-up time, peak memory and idle-frame CPU of the host on an empty game, each beside the
same figure for the floor program (a bare SDL2 OpenGL window that clears and swaps).

Usage: python3 bench/host_bench.py [build dir]   (runs under its own virtual X server)
"""
import os
import subprocess
import sys
import tempfile
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(root, "tests", "e2e"))
import vexrun  # noqa: E402

build = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(root, "build")
VEX = os.path.join(build, "vex")
FLOOR = os.path.join(build, "bench", "vex_floor")
RUNS = 5

EMPTY_GAME = r'''
function generic_wrap(f, ...) return f(...) end
local n, limit = 0, tonumber(os.getenv("VEX_BENCH_FRAMES") or "1")
function wrap_init() end
function fuckshit() end
function de_fuckshit() end
function UI_Key() end
function render() return false end
function gcstep() end
function UI_Loop()
  n = n + 1
  if n == 1 then io.stderr:write("FIRST\n") io.stderr:flush() end
  -- Marks for timing frames by the wall clock (wine_bench.py).
  if n == 100 then io.stderr:write("FRAME100\n") io.stderr:flush() end
  if n >= limit then io.stderr:write("LAST\n") io.stderr:flush() TriggerExit() end
end
'''


def run(cmd, cwd, env, frames):
    env = dict(env, VEX_BENCH_FRAMES=str(frames))
    start = time.perf_counter()
    proc = subprocess.Popen(cmd + ([str(frames)] if cmd[0] == FLOOR else []), cwd=cwd, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    first = None
    for line in proc.stderr:
        if line.startswith(b"FIRST") and first is None:
            first = time.perf_counter() - start
    _, status, usage = os.wait4(proc.pid, 0)
    if first is None or status != 0:
        raise SystemExit("%s failed (status %d)" % (cmd[0], status))
    return first, usage.ru_maxrss / 1024.0, usage.ru_utime + usage.ru_stime


def measure(cmd, cwd, env):
    firsts, mems = [], []
    for _ in range(RUNS):
        first, mem, _ = run(cmd, cwd, env, 1)
        firsts.append(first)
        mems.append(mem)
    few, many = 50, 1050
    cpu_few = min(run(cmd, cwd, env, few)[2] for _ in range(3))
    cpu_many = min(run(cmd, cwd, env, many)[2] for _ in range(3))
    per_frame_ms = (cpu_many - cpu_few) / (many - few) * 1000
    return sorted(firsts)[len(firsts) // 2], max(mems), per_frame_ms


def main():
    xvfb = vexrun.Xvfb()
    try:
        game = tempfile.mkdtemp(prefix="vexbench")
        os.makedirs(os.path.join(game, "data"))
        with open(os.path.join(game, "data", "wrap.lua"), "w") as f:
            f.write(EMPTY_GAME)
        os.symlink(os.path.join(root, "data", "Sansation_Regular.ttf"),
                   os.path.join(game, "data", "Sansation_Regular.ttf"))
        env = dict(os.environ, DISPLAY=xvfb.display)
        host = measure([VEX], game, env)
        floor = measure([FLOOR], game, env)
    finally:
        xvfb.stop()
    print("%-36s %10s %10s %8s" % ("figure", "vex", "floor", "ratio"))
    print("%-36s %10.3f %10.3f %8.2f" % ("start to first frame (s, median)", host[0], floor[0], host[0] / floor[0]))
    print("%-36s %10.1f %10.1f %+8.1f" % ("peak memory (MiB)", host[1], floor[1], host[1] - floor[1]))
    print("%-36s %10.3f %10.3f %+8.3f" % ("CPU per idle frame (ms)", host[2], floor[2], host[2] - floor[2]))
    print("targets: first frame <= 1.15x floor, memory <= floor + 15 MiB, idle frame <= floor + 0.1 ms")


if __name__ == "__main__":
    main()
