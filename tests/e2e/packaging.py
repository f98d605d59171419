"""Shared by the packaging tests: running scripts/package.sh and checking what a packaged host
and its libraries resolve to."""
import os
import re
import subprocess

from vexrun import SOURCE_DIR

PACKAGE_SH = os.path.join(SOURCE_DIR, "scripts", "package.sh")

# What a package may leave to the player's system: the C library and the dynamic loader, the
# C++ and compiler runtimes, zlib, OpenGL and its driver stack, X11, and the sound servers'
# client libraries (with what the X libraries themselves link).
ALLOWED_SYSTEM = re.compile(
    r"^(ld-linux[-\w.]*\.so\.\d+"
    r"|lib(c|m|dl|pthread|rt|resolv|util|anl|mvec)\.so\.\d+"
    r"|libstdc\+\+\.so\.6|libgcc_s\.so\.1|libz\.so\.1"
    r"|libGL(X|dispatch|X_mesa)?\.so\.\d+|libOpenGL\.so\.0|libEGL\w*\.so\.\d+|libgbm\.so\.1|libdrm\w*\.so\.\d+"
    r"|libglapi\.so\.0|libX\w+\.so\.\d+|libxcb[-\w]*\.so\.\d+|libxshmfence\.so\.1|libbsd\.so\.0|libmd\.so\.0"
    r"|libasound\.so\.2|libpulse[-\w]*\.so\.\d+|libsndio\.so\.\d+)$")

# Libraries the host links that a desktop Linux does not carry: each must come from the package.
MUST_BUNDLE = ["libluajit-5.1.so.2", "libSDL2-2.0.so.0", "libopenal.so.1", "libsndfile.so.1", "libFLAC.so.12",
               "libvorbis.so.0", "libvorbisenc.so.2", "libogg.so.0", "libopus.so.0", "libmpg123.so.0",
               "libfreetype.so.6", "libpng16.so.16", "libjpeg.so.62"]


def package(game, out, *options, env=None):
    return subprocess.run([PACKAGE_SH] + list(options) + [game, out], capture_output=True, text=True,
                          timeout=600, env=env)


def check_resolution(test, package_dir, ldd=("ldd",), inside=None):
    """Runs ldd on the package's host and every bundled library. Every dependency must resolve
    into the package's lib/ or to an allowed system library; returns the sonames found in lib/.
    `inside` maps the package path to the one ldd sees (a chroot's view)."""
    seen = package_dir if inside is None else inside
    lib = os.path.join(seen, "lib") + os.sep
    objects = [os.path.join(seen, "vex")] + [os.path.join(seen, "lib", n)
                                             for n in sorted(os.listdir(os.path.join(package_dir, "lib")))]
    from_package = set()
    for obj in objects:
        r = subprocess.run(list(ldd) + [obj], capture_output=True, text=True)
        test.assertEqual(r.returncode, 0, obj + "\n" + r.stdout + r.stderr)
        for line in r.stdout.splitlines():
            m = re.match(r"\s*(\S+) => (.*?)(?: \(0x[0-9a-f]+\))?$", line)
            if not m:
                continue
            soname, path = m.groups()
            test.assertNotEqual(path, "not found", "%s: %s is not found\n%s" % (obj, soname, r.stdout))
            if path.startswith(lib):
                test.assertEqual(os.path.basename(path), soname)
                from_package.add(soname)
            else:
                test.assertRegex(soname, ALLOWED_SYSTEM, "%s: %s resolves outside the package to %s"
                                 % (obj, soname, path))
    for soname in MUST_BUNDLE:
        test.assertIn(soname, from_package)
    return from_package
