"""Runs the demo on a private virtual X server and saves a picture of its window.

usage: headless_demo.py VEX PICTURE [game arguments...]

Without game arguments the demo game is started with "showcase": the autopilot plays from a
fixed seed and the game stops at one moment of play, which is the moment pictured. With other
arguments the window is pictured after a few seconds."""
import os
import subprocess
import sys
import threading
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(root, "tests", "e2e"))
import vexrun  # noqa: E402

MOMENT = "demo: showcase moment"

vex, picture = sys.argv[1], sys.argv[2]
args = sys.argv[3:] or ["showcase"]
xvfb = vexrun.Xvfb()
try:
    env = dict(os.environ, DISPLAY=xvfb.display)
    proc = subprocess.Popen([vex] + args, cwd=root, env=env, stderr=subprocess.PIPE)
    log = []
    moment = threading.Event()
    moment_line = []

    def read_log():
        for raw in proc.stderr:
            line = raw.decode("utf-8", "replace")
            log.append(line)
            if MOMENT in line:
                moment_line.append(line[line.index(MOMENT):].strip())
                moment.set()

    reader = threading.Thread(target=read_log, daemon=True)
    reader.start()
    if "showcase" in args:
        # The game's own clock decides the moment, so a slow machine only makes it come later.
        deadline = time.time() + 120
        while not moment.wait(0.2):
            if proc.poll() is not None or time.time() > deadline:
                proc.kill()
                sys.exit("vex never reached the showcase moment; its log:\n" + "".join(log))
        time.sleep(0.5)  # the frozen moment is drawn by the next frame
    else:
        time.sleep(4)
    if proc.poll() is not None:
        sys.exit("vex ended early with exit code %d; its log:\n%s" % (proc.returncode, "".join(log)))
    wid = subprocess.run(["xdotool", "search", "--pid", str(proc.pid)], env=env, capture_output=True,
                         text=True).stdout.split()[-1]
    dump = subprocess.run(["xwd", "-silent", "-id", wid], env=env, capture_output=True, check=True).stdout
    vexrun.XImage(dump).save_png(picture)
    # Closing the window ends the game through its normal shutdown.
    vexrun.send_delete_window(xvfb.display, int(wid))
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()
    reader.join(5)
    if moment_line:
        print("Pictured: %s" % moment_line[0])
    print("Demo window picture written to %s" % picture)
finally:
    xvfb.stop()
