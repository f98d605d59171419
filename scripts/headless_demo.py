"""Runs the demo on a private virtual X server for a few seconds and saves its window."""
import os
import subprocess
import sys
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(root, "tests", "e2e"))
import vexrun  # noqa: E402

vex, picture = sys.argv[1], sys.argv[2]
xvfb = vexrun.Xvfb()
try:
    env = dict(os.environ, DISPLAY=xvfb.display)
    proc = subprocess.Popen([vex] + sys.argv[3:], cwd=root, env=env)
    time.sleep(4)
    if proc.poll() is not None:
        sys.exit("vex ended early with exit code %d" % proc.returncode)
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
    print("Demo window picture written to %s" % picture)
finally:
    xvfb.stop()
