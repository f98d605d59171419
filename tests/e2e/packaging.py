"""Shared by the packaging tests: running scripts/package.sh and checking what a packaged host
and its libraries resolve to."""
import os
import re
import subprocess

from vexrun import SOURCE_DIR

PACKAGE_SH = os.path.join(SOURCE_DIR, "scripts", "package.sh")

# What a package may leave to the player's system: the C library and the dynamic loader, the
# C++ and compiler runtimes, zlib, OpenGL and its driver stack, the X11 and Wayland client
# libraries, and the ALSA and PulseAudio clients (not sndio's, which most desktops lack).
ALLOWED_SYSTEM = re.compile(
    r"^(ld-linux[-\w.]*\.so\.\d+"
    r"|lib(c|m|dl|pthread|rt|resolv|util|anl|mvec)\.so\.\d+"
    r"|libstdc\+\+\.so\.6|libgcc_s\.so\.1|libz\.so\.1"
    r"|libGL(X|dispatch)?\.so\.\d+|libOpenGL\.so\.0|libEGL\.so\.1|libgbm\.so\.1|libdrm\.so\.2"
    r"|libX\w+\.so\.\d+|libxcb[-\w]*\.so\.\d+|libxkbcommon\.so\.0|libwayland-(client|cursor|egl)\.so\.\d+"
    r"|libasound\.so\.2|libpulse\.so\.0)$")

# Libraries a desktop Linux does not carry: each must come from the package.
MUST_BUNDLE = ["libluajit-5.1.so.2", "libSDL2-2.0.so.0", "libopenal.so.1", "libsndfile.so.1", "libFLAC.so.12",
               "libvorbis.so.0", "libvorbisenc.so.2", "libogg.so.0", "libopus.so.0", "libmpg123.so.0",
               "libmp3lame.so.0", "libfreetype.so.6", "libbrotlidec.so.1", "libpng16.so.16", "libjpeg.so.62",
               "libsamplerate.so.0", "libepoxy.so.0", "libGLU.so.1", "libsndio.so.7.0"]

# What the host and package.sh say a config_name must be.
CONFIG_NAME_RULE = ('it must be one folder name: 1 to 255 bytes, not "." or "..", with no "/" and no control '
                    'characters')
# Values of config_name that would name a directory elsewhere, or none.
BAD_CONFIG_NAMES = ["../x", ".", "..", "a/b", "/", "/etc", "x/", "../../.ssh", "", "n" * 256]


def package(game, out, *options, env=None):
    return subprocess.run([PACKAGE_SH] + list(options) + [game, out], capture_output=True, text=True,
                          timeout=600, env=env)


def needed(path):
    r = subprocess.run(["readelf", "-d", path], capture_output=True, text=True, check=True)
    return re.findall(r"\(NEEDED\)\s+Shared library: \[(.*)\]", r.stdout)


def check_resolution(test, package_dir, ldd=("ldd",), inside=None):
    """Every library that the package's host or one of its bundled libraries names must resolve
    (by ldd) into the package's lib/ or be one of the allowed system libraries, and nothing of the
    whole closure may be missing. Returns the sonames that resolved into lib/. `inside` is the
    package's path as ldd sees it (inside a chroot)."""
    seen = package_dir if inside is None else inside
    lib = os.path.join(seen, "lib") + os.sep
    names = ["vex"] + [os.path.join("lib", n) for n in sorted(os.listdir(os.path.join(package_dir, "lib")))]
    from_package = set()
    for rel in names:
        r = subprocess.run(list(ldd) + [os.path.join(seen, rel)], capture_output=True, text=True)
        test.assertEqual(r.returncode, 0, rel + "\n" + r.stdout + r.stderr)
        test.assertNotIn("not found", r.stdout, rel)
        resolved = dict(re.findall(r"^\s*(\S+) => (.*?) \(0x[0-9a-f]+\)$", r.stdout, re.M))
        for soname in needed(os.path.join(package_dir, rel)):
            if re.match(r"^ld-linux", soname):
                continue
            path = resolved.get(soname)
            test.assertIsNotNone(path, "%s: ldd does not list %s\n%s" % (rel, soname, r.stdout))
            if path.startswith(lib):
                test.assertEqual(os.path.basename(path), soname)
                from_package.add(soname)
            else:
                test.assertRegex(soname, ALLOWED_SYSTEM, "%s: %s resolves outside the package, to %s"
                                 % (rel, soname, path))
    for soname in MUST_BUNDLE:
        test.assertIn(soname, from_package)
    return from_package
