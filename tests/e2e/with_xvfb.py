"""Runs a program with DISPLAY set to a private virtual X server: with_xvfb.py PROGRAM [ARGS...]"""
import os
import subprocess
import sys

from vexrun import Xvfb

if __name__ == "__main__":
    x = Xvfb()
    try:
        # The machine's sound devices are not the program's business: OpenAL plays into nothing.
        env = dict(os.environ, DISPLAY=x.display, ALSOFT_DRIVERS="null")
        sys.exit(subprocess.run(sys.argv[1:], env=env).returncode)
    finally:
        x.stop()
