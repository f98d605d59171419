#!/usr/bin/env python3
"""Prints source-package ("deb-src") entries, in deb822 form, for this machine's Debian release.

They are derived from every enabled binary ("deb") entry of the apt configuration, one-line lists
and deb822 files alike, whatever mirror they name, so that `apt-get source` works on any Debian
machine. apt treats all entries of one archive (URI) and suite as one release, whose Signed-By,
Trusted and the other release options must agree; an archive listed twice (a one-line entry
without signed-by and a deb822 file with Signed-By, as on a machine upgraded over releases) is
therefore merged into one entry that carries the options it is known by. Archive and suite pairs
that already have source entries are left out, and so is everything of other releases.

Usage: debsrc.py [--apt-dir DIR] [--codename NAME] [--skip FILE]...
"""
import argparse
import glob
import os
import re
import sys

# Options apt keeps per release (archive and suite): entries of one release must agree on them.
RELEASE_OPTIONS = ["signed-by", "trusted", "check-valid-until", "valid-until-min", "valid-until-max",
                   "check-date", "date-max-future", "inrelease-path"]


class Entry:
    def __init__(self, kind, uri, suite, components, options):
        self.kind = kind
        self.uri = uri
        self.suite = suite
        self.components = components
        self.options = options  # lower-case option name -> value text


def parse_one_line(text):
    """Entries of a one-line style file (sources.list, *.list)."""
    out = []
    for line in text.splitlines():
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        # Options may be written "[a=b c=d]" or "[ a=b ]"; take the bracket as a whole.
        m = re.match(r"^(\S+)\s+(?:\[([^\]]*)\]\s*)?(.*)$", line)
        if not m:
            continue
        kind, opts, rest = m.group(1), m.group(2) or "", m.group(3).split()
        if kind not in ("deb", "deb-src") or len(rest) < 2:
            continue
        options = {}
        for opt in opts.split():
            if "=" not in opt:
                continue
            key, value = opt.split("=", 1)
            key = key.rstrip("+-").lower()
            options[key] = value
        out.append(Entry(kind, rest[0], rest[1], rest[2:], options))
    return out


def parse_deb822(text):
    """Entries of a deb822 style file (*.sources); disabled stanzas are left out."""
    out = []
    for block in re.split(r"\n[ \t]*\n", text):
        fields, last = {}, None
        for line in block.splitlines():
            if line.startswith("#"):
                continue
            if line[:1] in (" ", "\t"):
                if last is not None:
                    cont = line.strip()
                    fields[last] += "\n" + ("" if cont == "." else cont)
                continue
            if ":" not in line:
                continue
            key, value = line.split(":", 1)
            last = key.strip().lower()
            fields[last] = value.strip()
        if fields.get("enabled", "yes").strip().lower() == "no":
            continue
        options = {k: v for k, v in fields.items() if k in RELEASE_OPTIONS}
        components = fields.get("components", "").split()
        for kind in fields.get("types", "").split():
            if kind not in ("deb", "deb-src"):
                continue
            for uri in fields.get("uris", "").split():
                for suite in fields.get("suites", "").split():
                    out.append(Entry(kind, uri, suite, components, options))
    return out


def read_entries(apt_dir, skip=()):
    """Every enabled entry, in the order apt reads the files."""
    files = []
    main = os.path.join(apt_dir, "sources.list")
    if os.path.isfile(main):
        files.append(main)
    parts = os.path.join(apt_dir, "sources.list.d")
    files += sorted(glob.glob(os.path.join(parts, "*.list")) + glob.glob(os.path.join(parts, "*.sources")),
                    key=os.path.basename)
    entries = []
    skipped = {os.path.basename(s) for s in skip}
    for path in files:
        if os.path.basename(path) in skipped:
            continue
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
        except OSError:
            continue
        entries += parse_deb822(text) if path.endswith(".sources") else parse_one_line(text)
    return entries


def machine_codename(os_release="/etc/os-release"):
    try:
        with open(os_release) as f:
            for line in f:
                key, _, value = line.strip().partition("=")
                if key == "VERSION_CODENAME":
                    return value.strip().strip('"\'') or None
    except OSError:
        pass
    return None


def of_release(suite, codename):
    """Whether a suite belongs to the release (bookworm, bookworm-updates, bookworm-security,
    bookworm/updates...). Without a known codename every suite does."""
    if not codename:
        return True
    return suite == codename or suite.startswith(codename + "-") or suite.startswith(codename + "/")


def derive(entries, codename):
    """The deb822 text of the source entries to add ("" when there are none)."""
    releases = {}  # (uri, suite) -> {"uri", "suite", "components", "options"}
    have_src = {}  # (uri, suite) -> components that already have source entries
    for e in entries:
        key = (e.uri.rstrip("/"), e.suite)
        if e.kind == "deb-src":
            have_src.setdefault(key, set()).update(e.components or [""])
        if not of_release(e.suite, codename):
            continue
        r = releases.setdefault(key, {"uri": e.uri, "suite": e.suite, "components": [], "options": {},
                                      "binary": False})
        r["binary"] = r["binary"] or e.kind == "deb"
        for c in e.components:
            if c not in r["components"]:
                r["components"].append(c)
        for opt in RELEASE_OPTIONS:
            if e.options.get(opt) and opt not in r["options"]:
                r["options"][opt] = e.options[opt]
    # One stanza per archive, components and options, listing its suites.
    stanzas = {}
    for key, r in releases.items():
        if not r["binary"]:
            continue
        done = have_src.get(key, set())
        components = [c for c in r["components"] if c not in done]
        if (r["components"] and not components) or (not r["components"] and "" in done):
            continue
        group = (key[0], tuple(components), tuple(sorted(r["options"].items())))
        stanzas.setdefault(group, {"uri": r["uri"], "suites": [], "components": components,
                                   "options": r["options"]})["suites"].append(r["suite"])
    out = []
    for s in stanzas.values():
        lines = ["Types: deb-src", "URIs: " + s["uri"], "Suites: " + " ".join(s["suites"])]
        if s["components"]:
            lines.append("Components: " + " ".join(s["components"]))
        for opt in RELEASE_OPTIONS:
            if opt in s["options"]:
                name = "-".join(w.capitalize() if w != "inrelease" else "InRelease" for w in opt.split("-"))
                value = s["options"][opt].split("\n")
                lines.append(name + ":" + (" " + value[0] if value[0] else ""))
                lines += [" " + (v if v else ".") for v in value[1:]]
        out.append("\n".join(lines))
    return "\n\n".join(out) + "\n" if out else ""


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--apt-dir", default="/etc/apt", help="apt's configuration directory")
    ap.add_argument("--codename", help="the Debian release (default: VERSION_CODENAME of /etc/os-release)")
    ap.add_argument("--skip", action="append", default=[], help="a file name to ignore (the output's own)")
    args = ap.parse_args(argv)
    codename = args.codename or machine_codename()
    sys.stdout.write(derive(read_entries(args.apt_dir, args.skip), codename))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
