#!/usr/bin/env bash
# Installs everything VEX needs on Debian 12 and fetches luabind's Debian source,
# which CMake then builds as a static library against LuaJIT.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

packages=(
  build-essential cmake pkg-config dpkg-dev git python3
  libsdl2-dev libepoxy-dev libglu1-mesa-dev libgl1-mesa-dev libgl1-mesa-dri
  libluajit-5.1-dev libboost-dev libfreetype-dev libpng-dev libjpeg-dev zlib1g-dev
  libopenal-dev libsndfile1-dev
  libgtest-dev
  xvfb xauth xdotool x11-apps x11-utils sox binutils fonts-dejavu-core
)
# scripts/fuzz.sh builds with clang and links libFuzzer and the sanitizer runtimes from
# libclang-rt; llvm brings llvm-symbolizer for readable reports. Only `setup.sh --fuzz` adds them.
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-14-dev llvm)
fi

# Source entries for apt-get source, derived from this machine's own Debian entries
# (one-line lists and deb822 files alike), so no mirror is named here.
add_deb_src() {
  local out=/etc/apt/sources.list.d/vex-deb-src.sources tmp
  tmp=$(mktemp)
  python3 - "$tmp" <<'PY' || true
import glob, sys, re
out = []
def debian_uri(u):
    return "debian" in u
for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
    try:
        lines = open(path).read().splitlines()
    except OSError:
        continue
    for line in lines:
        s = line.strip()
        if not s.startswith("deb "):
            continue
        parts = s.split()
        opts = ""
        rest = parts[1:]
        if rest and rest[0].startswith("["):
            while rest and not rest[0].endswith("]"):
                opts += rest.pop(0) + " "
            opts += rest.pop(0)
        if len(rest) < 2 or not debian_uri(rest[0]):
            continue
        uri, suite, comps = rest[0], rest[1], rest[2:]
        stanza = ["Types: deb-src", "URIs: " + uri, "Suites: " + suite]
        if comps:
            stanza.append("Components: " + " ".join(comps))
        m = re.search(r"signed-by=([^\s\]]+)", opts)
        if m:
            stanza.append("Signed-By: " + m.group(1))
        out.append("\n".join(stanza))
for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
    if path.endswith("vex-deb-src.sources"):
        continue
    try:
        text = open(path).read()
    except OSError:
        continue
    for block in re.split(r"\n\s*\n", text):
        fields = {}
        for l in block.splitlines():
            if l.startswith("#") or ":" not in l or l.startswith(" "):
                continue
            k, v = l.split(":", 1)
            fields[k.strip()] = v.strip()
        if "deb" not in fields.get("Types", "").split():
            continue
        if fields.get("Enabled", "yes").lower() == "no":
            continue
        if not debian_uri(fields.get("URIs", "")):
            continue
        fields["Types"] = "deb-src"
        out.append("\n".join(f"{k}: {v}" for k, v in fields.items()))
open(sys.argv[1], "w").write("\n\n".join(out) + "\n")
PY
  if [ -s "$tmp" ] && ! cmp -s "$tmp" "$out" 2>/dev/null; then
    $SUDO cp "$tmp" "$out"
    $SUDO chmod 644 "$out"
  fi
  rm -f "$tmp"
}

export DEBIAN_FRONTEND=noninteractive
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ! command -v python3 >/dev/null; then missing+=(python3); fi
need_src=0
[ -f "$root/.deps/luabind/src/class.cpp" ] || need_src=1
if [ ${#missing[@]} -gt 0 ] || [ $need_src -eq 1 ]; then
  if command -v python3 >/dev/null; then add_deb_src; fi
  $SUDO apt-get update -q
fi
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
if [ ! -f /etc/apt/sources.list.d/vex-deb-src.sources ]; then
  add_deb_src
  $SUDO apt-get update -q
fi

if [ $need_src -eq 1 ]; then
  rm -rf "$root/.deps/luabind-fetch"
  mkdir -p "$root/.deps/luabind-fetch"
  (cd "$root/.deps/luabind-fetch" && apt-get source -q --download-only luabind \
     && dpkg-source --no-check -x ./*.dsc luabind >/dev/null)
  rm -rf "$root/.deps/luabind"
  mv "$root/.deps/luabind-fetch/luabind" "$root/.deps/luabind"
  rm -rf "$root/.deps/luabind-fetch"
fi
# The host looks for its font as data/Sansation_Regular.ttf; any scalable TrueType font works,
# and Debian's DejaVu Sans stands in for it.
if [ ! -f "$root/data/Sansation_Regular.ttf" ]; then
  cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$root/data/Sansation_Regular.ttf"
fi
echo "setup: done"
