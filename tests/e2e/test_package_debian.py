"""The packaged demo on a machine that never saw the project: a minimal Debian 12 root made by
debootstrap (minbase plus only X client libraries, Mesa and Xvfb), the tarball unpacked there under
a path with a space, and the demo started from another directory under an Xvfb that runs inside
that root; its window shows a moment of play. Needs root (debootstrap, chroot, mounts) and the
network to the Debian mirror this machine's apt uses; the root is cached in the build directory.
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

from packaging import MUST_BUNDLE, check_resolution, package
from vexrun import SOURCE_DIR, VEX, XImage, launch_xvfb, wait_until

sys.path.insert(0, os.path.join(SOURCE_DIR, "scripts"))
import debsrc  # noqa: E402

SUITE = "bookworm"
# Only what a desktop brings anyway and the package leaves to the system: the X server, Mesa's GL,
# the X11 and Wayland client libraries and the ALSA and PulseAudio clients. Not sndio's client
# (SDL2 and OpenAL Soft link it, most desktops lack it) nor JACK's.
EXTRA = ["xvfb", "xauth", "libgl1", "libglx-mesa0", "libgl1-mesa-dri", "libgbm1", "libopengl0", "libx11-6",
         "libxext6", "libxcursor1", "libxi6", "libxrandr2", "libxss1", "libxxf86vm1", "libxfixes3", "libxkbcommon0",
         "libwayland-client0", "libwayland-cursor0", "libwayland-egl1", "libasound2", "libpulse0"]
# The package's libraries that the root does not have. The others arrive with those packages
# (libpulse0 depends on libsndfile1 and its codecs, the X server's font library on FreeType and
# libpng): for them ldd and the running process's map show that the package's copies are used.
ABSENT = ["libluajit-5.1.so.2", "libSDL2-2.0.so.0", "libopenal.so.1", "libjpeg.so.62", "libsamplerate.so.0",
          "libepoxy.so.0", "libGLU.so.1", "libdecor-0.so.0", "libsndio.so.7.0"]
CACHE = os.path.join(os.path.dirname(os.path.abspath(VEX)), "package-debian")
MOMENT = re.compile(r"demo: showcase moment, .*ship=([-\d.]+),([-\d.]+)")


def mirror():
    """The Debian archive this machine's apt names for its main release."""
    for e in debsrc.read_entries("/etc/apt"):
        if e.kind == "deb" and e.suite == SUITE and "main" in e.components and "security" not in e.uri:
            return e.uri
    return "http://deb.debian.org/debian"


# Runs a program inside the root, in a mount namespace of its own that has the root's /proc, /dev
# and /tmp mounted: the mounts end with the program, however it ends, and this machine never sees
# them, because the root is a private mount (private_mount). The namespace keeps the propagation
# it inherits: making "/" private fails where "/" is no mount point (inside a chroot, as in a
# clean CI machine). /tmp is this machine's own, so that the socket of an X server inside the
# root is the one xwd and xdotool reach from outside.
IN_ROOT = """set -e
mount -t proc proc "$1/proc"
mount --bind /dev "$1/dev"
mount --bind /tmp "$1/tmp"
exec chroot "$@"
"""


def in_root(root, *command):
    return ["unshare", "--mount", "--propagation", "unchanged", "sh", "-c", IN_ROOT, "sh", root] + list(command)


def private_mount(test, path):
    """Makes path a mount point of its own that shares no mounts, for the test's duration: what
    in_root mounts below it then stays in the program's namespace."""
    subprocess.run(["mount", "--bind", path, path], check=True)
    test.addCleanup(unmount, path)
    subprocess.run(["mount", "--make-private", path], check=True)


def mounts_under(path):
    with open("/proc/self/mounts") as f:
        points = [line.split()[1].replace("\\040", " ") for line in f]
    return [p for p in points if p == path or p.startswith(path + "/")]


def unmount(path):
    if subprocess.run(["umount", path], capture_output=True).returncode != 0:
        subprocess.run(["umount", "-l", path], capture_output=True)


def debian_root():
    """The cached root, made when missing or when it was made with another package list."""
    root = os.path.join(CACHE, SUITE)
    stamp = os.path.join(CACHE, SUITE + ".done")
    want = " ".join(EXTRA) + "\n"
    if os.path.isdir(root) and os.path.exists(stamp):
        with open(stamp) as f:
            if f.read() == want:
                return root
    for path in (root, root + ".new"):
        # Never delete through a mount left by an interrupted run (the bound /dev and /tmp).
        for point in sorted(mounts_under(path), reverse=True):
            unmount(point)
        if mounts_under(path):
            raise AssertionError("still mounted under %s: %s" % (path, mounts_under(path)))
        shutil.rmtree(path, ignore_errors=True)
    if os.path.exists(stamp):
        os.remove(stamp)
    os.makedirs(CACHE, exist_ok=True)
    r = subprocess.run(["debootstrap", "--variant=minbase", "--include=" + ",".join(EXTRA), SUITE, root + ".new",
                        mirror()], capture_output=True, text=True)
    if r.returncode != 0:
        raise AssertionError("debootstrap failed:\n" + r.stdout[-4000:] + r.stderr[-4000:])
    os.rename(root + ".new", root)
    with open(stamp, "w") as f:
        f.write(want)
    return root


class CleanDebianTest(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("the clean Debian root needs root (debootstrap, chroot, mounts); run the suite as root")
        if not shutil.which("debootstrap"):
            self.fail("debootstrap is missing; scripts/setup.sh installs it")

    def test_packaged_demo_runs_in_a_minimal_debian(self):
        root = debian_root()
        private_mount(self, root)
        for soname in ABSENT:
            self.assertEqual(glob.glob(os.path.join(root, "usr", "lib", "*", soname)), [], soname)
        # Neither sound client that desktops commonly lack is there for the host to lean on.
        for pattern in ("libsndio*", "libjack*"):
            self.assertEqual(glob.glob(os.path.join(root, "usr", "lib", "*", pattern)), [], pattern)

        out = tempfile.mkdtemp(prefix="vexpkg")
        self.addCleanup(shutil.rmtree, out, True)
        r = package(SOURCE_DIR, out, "--name", "comet-catcher")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        made = os.path.join(out, "comet-catcher")
        self.assertTrue(os.path.isfile(os.path.join(made, "quarn", "wrap.lua")))
        self.assertEqual([n for n in os.listdir(os.path.join(made, "quarn")) if n.endswith((".cpp", ".h"))], [])

        install = os.path.join(root, "opt", "Comet Catcher")
        shutil.rmtree(install, ignore_errors=True)
        os.makedirs(install)
        self.addCleanup(shutil.rmtree, install, True)
        subprocess.run(["tar", "-xzf", os.path.join(out, "comet-catcher.tar.gz"), "-C", install], check=True)
        inside = "/opt/Comet Catcher/comet-catcher"

        check_resolution(self, os.path.join(root, inside.lstrip("/")), ldd=in_root(root, "ldd"), inside=inside)

        display = self.start_xvfb(root)
        private = tempfile.mkdtemp(prefix="vexplayer", dir="/tmp")
        self.addCleanup(shutil.rmtree, private, True)
        for d in ("home", "tmp", "run"):
            os.makedirs(os.path.join(private, d), mode=0o700)
        env = ["PATH=/usr/bin:/bin", "HOME=%s/home" % private, "TMPDIR=%s/tmp" % private,
               "XDG_RUNTIME_DIR=%s/run" % private, "DISPLAY=" + display, "LANG=C.UTF-8", "ALSOFT_DRIVERS=null"]
        # chroot starts the launcher in /, not in the package.
        proc = subprocess.Popen(in_root(root, "/usr/bin/env", "-i") + env + [inside + "/play", "showcase"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.addCleanup(self.stop, proc)
        log, moment = [], threading.Event()

        def read():
            for raw in proc.stderr:
                line = raw.decode("utf-8", "replace")
                log.append(line)
                if MOMENT.search(line):
                    moment.set()
        reader = threading.Thread(target=read, daemon=True)
        reader.start()
        wait_until(moment.is_set, 240, "the demo's showcase moment", alive=lambda: proc.poll() is None,
                   detail=lambda: "; its log:\n" + "".join(log))
        sx, sy = (float(v) for v in MOMENT.search("".join(log)).groups())
        xenv = dict(os.environ, DISPLAY=display)
        wid = subprocess.run(["xdotool", "search", "--pid", str(proc.pid)], env=xenv, capture_output=True,
                             text=True).stdout.split()
        self.assertTrue(wid, "no window of the demo; its log:\n" + "".join(log))
        # The frozen moment is drawn by the next frame: on the screen once two pictures agree.
        last = [None]

        def still():
            shot = XImage(subprocess.run(["xwd", "-silent", "-id", wid[-1]], env=xenv, capture_output=True,
                                         check=True).stdout)
            same = last[0] is not None and shot.same_pixels(last[0])
            last[0] = shot
            return shot if same else None
        shot = wait_until(still, 20, "a still picture of the moment", detail=lambda: "; its log:\n" + "".join(log))
        shot.save_png(os.path.join(CACHE, "last-frame.png"))  # for a look when this fails
        self.assertEqual((shot.width, shot.height), (1024, 768))
        # The ship's red centre stripe where the game says it is, crystals and rocks on the sky.
        stripe = [shot.pixel(int(sx), int(sy) + d) for d in range(4, 18)]
        self.assertTrue(all(r > 180 and g < 140 and b < 120 for r, g, b in stripe), stripe)
        every = [shot.pixel(x, y) for y in range(0, 768, 2) for x in range(0, 1024, 2)]
        self.assertGreater(sum(1 for r, g, b in every if b > 200 and g > 160 and r < 120), 30)
        self.assertGreater(sum(1 for r, g, b in every if 60 < r < 170 and r > g > b and r - b > 20), 100)
        self.assertGreater(sum(1 for p in every if max(p) < 40), 50000)
        # The host found its libraries in the package, inside the root.
        with open("/proc/%d/maps" % proc.pid) as f:
            maps = f.read()
        for soname in MUST_BUNDLE:
            self.assertIn(inside + "/lib/" + soname, maps)

    def start_xvfb(self, root):
        try:
            proc, display = launch_xvfb(command=lambda argv: in_root(root, "/usr/bin/Xvfb", *argv[1:]))
        except RuntimeError:
            self.fail("could not start Xvfb inside the root")
        self.addCleanup(self.stop, proc)
        return display

    @staticmethod
    def stop(proc):
        if proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()


if __name__ == "__main__":
    unittest.main()
