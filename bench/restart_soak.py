"""Restart soak: restarts the scripts of a game that makes GL objects, plays sounds and draws,
by pressing F12 through the X server, and prints the host's memory (RSS) and the number of live
GL objects every 100 restarts. After the warm-up both should stay flat (within 5 %).

Usage: python3 bench/restart_soak.py [build dir] [restarts]   (default: build, 2000)
Runs under its own virtual X server with OpenAL's silent null driver.
"""
import ctypes
import ctypes.util
import os
import queue
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(root, "tests", "e2e"))
import vexrun  # noqa: E402

build = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(root, "build")
RESTARTS = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
VEX = os.path.join(build, "vex")
SAMPLE_EVERY = 100
WARM_UP = 200

# Every start makes textures with pixels, display lists, a shader program, a framebuffer with a
# renderbuffer, and plays a sound; every frame draws and drops a texture handle for the
# collector. Every 100th start counts the textures, lists, programs and shaders GL still knows.
# (The gl table cannot ask whether a framebuffer name lives; the newest name is printed.)
GAME = r'''
function generic_wrap(f, ...) return f(...) end
local n = 0
local keep = {}
function UI_Key() end
function gcstep() end
function fuckshit()
  if keep.loop then keep.loop:Stop() end
  return tostring(n)
end

local function count_live()
  -- Names are not necessarily reused: look as far as the newest ones.
  local textures, lists = 0, 0
  for name = 1, math.max(keep.names.texture, keep.names.list) + 64 do
    if gl.IsTexture(name) then textures = textures + 1 end
    if gl.IsList(name) then lists = lists + 1 end
  end
  -- Shaders and programs share their names; a deleted one answers no status (as name 0 does).
  local programs, shaders = 0, 0
  local no_program, no_shader = gl.GetProgram(0, "LINK_STATUS"), gl.GetShader(0, "COMPILE_STATUS")
  for name = 1, keep.names.prog + 16 do
    if gl.GetProgram(name, "LINK_STATUS") ~= no_program then programs = programs + 1 end
    if gl.GetShader(name, "COMPILE_STATUS") ~= no_shader then shaders = shaders + 1 end
  end
  return textures, lists, programs, shaders
end

local function make_objects()
  for i = 1, 4 do
    local t = GlTexture()
    gl.BindTexture("TEXTURE_2D", t:get())
    gl.TexImage2D("TEXTURE_2D", 0, "RGBA", 64, 64, 0, "RGBA", "UNSIGNED_BYTE")
    keep[#keep + 1] = t
  end
  for i = 1, 2 do
    local l = GlListID()
    gl.NewList(l:get(), "COMPILE")
    gl.Begin("QUADS") gl.Vertex(0, 0) gl.Vertex(1, 0) gl.Vertex(1, 1) gl.Vertex(0, 1) gl.End()
    gl.EndList()
    keep[#keep + 1] = l
  end
  local vs, fs, prog = GlShader("VERTEX_SHADER"), GlShader("FRAGMENT_SHADER"), GlProgram()
  gl.ShaderSource(vs:get(), "void main() { gl_Position = ftransform(); }")
  gl.ShaderSource(fs:get(), "void main() { gl_FragColor = vec4(1.0, 0.5, 0.0, 1.0); }")
  gl.CompileShader(vs:get()) gl.CompileShader(fs:get())
  gl.AttachShader(prog:get(), vs:get()) gl.AttachShader(prog:get(), fs:get())
  gl.LinkProgram(prog:get())
  local fb, rb = GlFramebuffer(), GlRenderbuffer()
  gl.BindRenderbuffer("RENDERBUFFER", rb:get())
  gl.RenderbufferStorage("RENDERBUFFER", "RGBA8", 32, 32)
  gl.BindFramebuffer("FRAMEBUFFER", fb:get())
  gl.FramebufferRenderbuffer("FRAMEBUFFER", "COLOR_ATTACHMENT0", "RENDERBUFFER", rb:get())
  gl.BindFramebuffer("FRAMEBUFFER", 0)
  gl.BindRenderbuffer("RENDERBUFFER", 0)
  keep[#keep + 1] = {vs, fs, prog, fb, rb}
  keep.names = {prog = prog:get(), fb = fb:get(), texture = keep[4]:get(), list = keep[6]:get()}
  PlaySound_Core("beep", 0.5)
  keep.loop = ControlSound_Core("beep", 0.25, true)
end

local function started()
  make_objects()
  io.stderr:write(string.format("START %d\n", n))
  if n % SAMPLE_EVERY == 0 then
    local textures, lists, programs, shaders = count_live()
    io.stderr:write(string.format("SAMPLE %d %d %d %d %d %d\n", n, textures, lists, programs, shaders,
                                  keep.names.fb))
  end
  io.stderr:flush()
end

function wrap_init() SAMPLE_EVERY = tonumber(os.getenv("VEX_SOAK_SAMPLE")) end
function de_fuckshit(s) n = tonumber(s) + 1 end
local first = true
function UI_Loop(ms)
  if first then first = false started() end
  local f = io.open("quit", "r")
  if f then f:close() TriggerExit() end
  local t = GlTexture()  -- dropped at once: collected and deleted frames later
end
function render()
  if not keep.names then return false end  -- drawn once before the first UI_Loop
  gl.UseProgram(keep[#keep][3]:get())
  gl.CallList(keep[5]:get())
  gl.UseProgram(0)
  return false
end
'''


def beep_wav():
    rate, frames = 22050, 2205
    data = b"".join(struct.pack("<h", (i * 40 % 2000) - 1000) for i in range(frames))
    return (b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " +
            struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16) + b"data" + struct.pack("<I", len(data)) + data)


class Keyboard:
    """F12 presses through XTest on one connection."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.dpy = self.x11.XOpenDisplay(display.encode())
        self.f12 = self.x11.XKeysymToKeycode(self.dpy, 0xFFC9)  # XK_F12

    def press_f12(self):
        self.xtst.XTestFakeKeyEvent(self.dpy, self.f12, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.dpy, self.f12, 0, 0)
        self.x11.XSync(self.dpy, 0)


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def main():
    xvfb = vexrun.Xvfb()
    game = tempfile.mkdtemp(prefix="vexsoak")
    proc = None
    try:
        os.makedirs(os.path.join(game, "data"))
        with open(os.path.join(game, "data", "wrap.lua"), "w") as f:
            f.write(GAME)
        with open(os.path.join(game, "data", "beep.wav"), "wb") as f:
            f.write(beep_wav())
        os.symlink(os.path.join(root, "data", "Sansation_Regular.ttf"),
                   os.path.join(game, "data", "Sansation_Regular.ttf"))
        runtime = os.path.join(game, "run")
        os.makedirs(runtime, mode=0o700)
        env = dict(os.environ, DISPLAY=xvfb.display, ALSOFT_DRIVERS="null", XDG_RUNTIME_DIR=runtime,
                   TMPDIR=game, VEX_SOAK_SAMPLE=str(SAMPLE_EVERY))
        proc = subprocess.Popen([VEX, "--report=false"], cwd=game, env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
        lines = queue.Queue()

        tail = []

        def read():
            for raw in proc.stderr:
                text = raw.decode("utf-8", "replace")
                tail.append(text)
                del tail[:-40]
                lines.put(text)
            lines.put(None)

        threading.Thread(target=read, daemon=True).start()

        def next_match(rx, timeout):
            deadline = time.time() + timeout
            while True:
                left = deadline - time.time()
                if left <= 0:
                    return None
                try:
                    line = lines.get(timeout=left)
                except queue.Empty:
                    return None
                if line is None:
                    raise SystemExit("vex ended early (status %s); its last lines:\n%s" %
                                     (proc.wait(), "".join(tail)))
                m = rx.search(line)
                if m:
                    return m

        start_rx = re.compile(r"^START (\d+)$")
        sample_rx = re.compile(r"^SAMPLE (\d+) (\d+) (\d+) (\d+) (\d+) (\d+)$")
        any_rx = re.compile(r"^(START|SAMPLE) ")
        if not next_match(start_rx, 30):
            raise SystemExit("the game did not start")
        wid = subprocess.run(["xdotool", "search", "--sync", "--pid", str(proc.pid)], env=env,
                             capture_output=True, text=True).stdout.split()[-1]
        subprocess.run(["xdotool", "windowfocus", "--sync", wid], env=env, check=True)
        keys = Keyboard(xvfb.display)
        samples = []
        began = time.time()
        done = 0
        while done < RESTARTS:
            keys.press_f12()
            expected = done + 1
            while True:
                m = next_match(any_rx, 5)
                if m is None:  # the press was lost: press again
                    keys.press_f12()
                    continue
                text = m.string.strip()
                s = sample_rx.match(text)
                if s:
                    fields = [int(v) for v in s.groups()]
                    samples.append(fields + [rss_kb(proc.pid)])
                    print("%6d restarts  RSS %7d kB  live: textures %3d lists %3d programs %3d shaders %3d"
                          "  (newest framebuffer name %d)" %
                          (fields[0], samples[-1][-1], fields[1], fields[2], fields[3], fields[4], fields[5]),
                          flush=True)
                    continue
                n = int(start_rx.match(text).group(1))
                if n >= expected:
                    done = n
                    break
        elapsed = time.time() - began
        open(os.path.join(game, "quit"), "w").close()
        status = proc.wait(30)
    finally:
        if proc and proc.poll() is None:
            proc.kill()
            proc.wait()
        xvfb.stop()
        shutil.rmtree(game, True)

    print("%d restarts in %.1f s (%.1f ms each), exit status %d" % (RESTARTS, elapsed, elapsed * 1000 / RESTARTS,
                                                                  status))
    after = [s for s in samples if s[0] >= WARM_UP]
    if len(after) >= 2:
        for label, column in (("RSS", 6), ("live textures", 1), ("live lists", 2), ("live programs", 3),
                              ("live shaders", 4)):
            values = [s[column] for s in after]
            low, high = min(values), max(values)
            spread = (high - low) / float(low) * 100 if low else (0.0 if high == 0 else float("inf"))
            print("%-14s after %d restarts: %d ... %d (spread %.1f %%, %s)" %
                  (label, WARM_UP, low, high, spread, "flat" if spread <= 5 else "NOT FLAT"))


if __name__ == "__main__":
    main()
