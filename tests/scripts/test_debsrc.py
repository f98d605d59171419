"""scripts/debsrc.py on fixture apt configurations: which source entries it derives, and that apt
itself (pointed at the fixture, never at this machine's configuration) accepts the result."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = os.environ.get("VEX_SOURCE_DIR", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
DEBSRC = os.path.join(SOURCE_DIR, "scripts", "debsrc.py")
OUT = "vex-deb-src.sources"
KEYRING = "/usr/share/keyrings/debian-archive-keyring.gpg"

DEBIAN_SOURCES = """Types: deb
# a comment inside the stanza
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: %s

Types: deb
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: %s
""" % (KEYRING, KEYRING)


def parse(text):
    """{(uri without trailing slash, suite): {field: value}} of deb822 text; fails on a repeat."""
    out = {}
    for block in filter(None, (b.strip() for b in text.split("\n\n"))):
        fields = {}
        for line in block.splitlines():
            if line.startswith(" "):
                fields[last] += "\n" + line[1:]
            else:
                last, value = line.split(":", 1)
                fields[last] = value.strip()
        assert fields.pop("Types") == "deb-src", block
        for uri in fields["URIs"].split():
            for suite in fields["Suites"].split():
                key = (uri.rstrip("/"), suite)
                assert key not in out, "%s listed twice:\n%s" % (key, text)
                out[key] = {k: v for k, v in fields.items() if k not in ("URIs", "Suites")}
    return out


class DebSrcTest(unittest.TestCase):
    def derive(self, files, codename="bookworm"):
        """Runs the script on a fixture apt directory; returns (output, fixture directory)."""
        apt = tempfile.mkdtemp(prefix="vexapt")
        self.addCleanup(shutil.rmtree, apt, True)
        os.makedirs(os.path.join(apt, "sources.list.d"))
        for rel, text in files.items():
            with open(os.path.join(apt, rel), "w") as f:
                f.write(text)
        r = subprocess.run([sys.executable, DEBSRC, "--apt-dir", apt, "--codename", codename, "--skip", OUT],
                           capture_output=True, text=True, check=True)
        return r.stdout, apt

    def apt_accepts(self, apt, text):
        """Installs the derived entries into the fixture and asks apt for the files an update
        would fetch (offline). Returns those URIs; fails on any apt error."""
        if shutil.which("apt-get") is None:
            self.skipTest("apt-get is needed to read the result")
        with open(os.path.join(apt, "sources.list.d", OUT), "w") as f:
            f.write(text)
        for d in ("lists/partial", "cache/archives/partial"):
            os.makedirs(os.path.join(apt, d), exist_ok=True)
        r = subprocess.run(
            ["apt-get", "-o", "Dir::Etc::SourceList=" + os.path.join(apt, "sources.list"),
             "-o", "Dir::Etc::SourceParts=" + os.path.join(apt, "sources.list.d"),
             "-o", "Dir::State::Lists=" + os.path.join(apt, "lists"),
             "-o", "Dir::Cache=" + os.path.join(apt, "cache"), "-o", "Debug::NoLocking=1",
             "--print-uris", "update"],
            capture_output=True, text=True, env=dict(os.environ, LC_ALL="C"))
        errors = [l for l in (r.stdout + r.stderr).splitlines() if l.startswith("E:")]
        self.assertEqual((r.returncode, errors), (0, []), r.stdout + r.stderr)
        return re.findall(r"^'(\S+)'", r.stdout, re.M)

    def test_derived_entries(self):
        cases = [
            # (name, fixture files, expected {(uri, suite): fields})
            ("any mirror name, one-line options",
             {"sources.list": "deb [arch=amd64 signed-by=/k.gpg] http://mirror.example.org/pub/os bookworm main contrib\n"
                              "deb http://mirror.example.org/pub/os/ bookworm-updates main # trailing comment\n"},
             {("http://mirror.example.org/pub/os", "bookworm"): {"Components": "main contrib", "Signed-By": "/k.gpg"},
              ("http://mirror.example.org/pub/os", "bookworm-updates"): {"Components": "main"}}),
            ("one archive listed as a one-line entry without signed-by and as a deb822 file with it",
             {"sources.list": "deb http://deb.debian.org/debian bookworm main non-free-firmware\n"
                              "deb http://deb.debian.org/debian-security/ bookworm-security main\n",
              "sources.list.d/debian.sources": DEBIAN_SOURCES},
             {("http://deb.debian.org/debian", "bookworm"): {"Components": "main non-free-firmware", "Signed-By": KEYRING},
              ("http://deb.debian.org/debian", "bookworm-updates"): {"Components": "main", "Signed-By": KEYRING},
              ("http://deb.debian.org/debian-security", "bookworm-security"): {"Components": "main", "Signed-By": KEYRING}}),
            ("other releases, third parties, disabled and commented entries are left out",
             {"sources.list": "# deb http://deb.debian.org/debian bookworm-backports main\n"
                              "deb http://deb.debian.org/debian bullseye main\n"
                              "deb https://packages.cloud.google.com/apt cloud-sdk-bookworm main\n",
              "sources.list.d/node.sources": "Types: deb\nURIs: https://deb.nodesource.com/node_20.x\n"
                                              "Suites: nodistro\nComponents: main\n",
              "sources.list.d/off.sources": "Types: deb\nURIs: http://off.example.org/debian\nSuites: bookworm\n"
                                             "Components: main\nEnabled: no\n",
              "sources.list.d/off.list.disabled": "deb http://disabled.example.org/debian bookworm main\n",
              "sources.list.d/bpo.list": "deb http://deb.debian.org/debian bookworm-backports main\n"},
             {("http://deb.debian.org/debian", "bookworm-backports"): {"Components": "main"}}),
            ("existing source entries are not repeated; a missing component is added; the output file is ignored",
             {"sources.list": "deb http://m.example.org/debian bookworm main contrib\n"
                              "deb-src http://m.example.org/debian bookworm main\n"
                              "deb [trusted=yes] http://m.example.org/debian bookworm-updates main\n"
                              "deb-src [trusted=yes] http://m.example.org/debian bookworm-updates main\n"
                              "deb [trusted=yes] http://local.example.org/debian bookworm-security main\n",
              "sources.list.d/" + OUT: "Types: deb-src\nURIs: http://m.example.org/debian\nSuites: bookworm\n"
                                      "Components: contrib\n"},
             {("http://m.example.org/debian", "bookworm"): {"Components": "contrib"},
              ("http://local.example.org/debian", "bookworm-security"): {"Components": "main", "Trusted": "Yes"}}),
            ("a key embedded in a deb822 file is carried over whole",
             {"sources.list.d/k.sources": "Types: deb deb-src\nURIs: http://k.example.org/debian\nSuites: bookworm\n"
                                          "Components: main\nSigned-By:\n -----BEGIN PGP PUBLIC KEY BLOCK-----\n .\n"
                                          " abc\n -----END PGP PUBLIC KEY BLOCK-----\n\n"
                                          "Types: deb\nURIs: http://k.example.org/debian\nSuites: bookworm-updates\n"
                                          "Components: main\nSigned-By:\n -----BEGIN PGP PUBLIC KEY BLOCK-----\n .\n"
                                          " abc\n -----END PGP PUBLIC KEY BLOCK-----\n"},
             {("http://k.example.org/debian", "bookworm-updates"): {
                 "Components": "main",
                 "Signed-By": "\n-----BEGIN PGP PUBLIC KEY BLOCK-----\n.\nabc\n-----END PGP PUBLIC KEY BLOCK-----"}}),
        ]
        for name, files, expected in cases:
            with self.subTest(name):
                text, _ = self.derive(files)
                got = parse(text)
                # Option values are compared as apt reads them (Trusted: yes/Yes alike).
                for fields in got.values():
                    if "Trusted" in fields:
                        fields["Trusted"] = fields["Trusted"].capitalize()
                self.assertEqual(got, expected, text)

    def test_apt_accepts_the_merged_entries_and_fetches_their_sources(self):
        # The set-up of a machine upgraded over releases: apt refused every command after the
        # derived entries disagreed on Signed-By.
        text, apt = self.derive({
            "sources.list": "deb http://mirror.example.org/debian bookworm main\n"
                            "deb http://mirror.example.org/debian-security bookworm-security main\n",
            "sources.list.d/debian.sources": DEBIAN_SOURCES.replace("deb.debian.org", "mirror.example.org")})
        uris = self.apt_accepts(apt, text)
        for suite, archive in [("bookworm", "debian"), ("bookworm-updates", "debian"),
                               ("bookworm-security", "debian-security")]:
            self.assertIn("http://mirror.example.org/%s/dists/%s/main/source/Sources.xz" % (archive, suite), uris)

    def test_nothing_to_add_gives_empty_output(self):
        text, _ = self.derive({"sources.list": "deb http://deb.debian.org/debian bookworm main\n"
                                               "deb-src http://deb.debian.org/debian bookworm main\n"})
        self.assertEqual(text, "")


if __name__ == "__main__":
    unittest.main()
