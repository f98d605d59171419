#!/usr/bin/env bash
# Sprite benchmark: 10,000 sprites per frame at varying positions for 100 measured frames, of a
# 4 x 4 and of a 32 x 32 pixel picture, drawn by the host with tex:Draw and by LOVE 11.4 with
# love.graphics.draw, in the same run, under the same private Xvfb and software GL.
# Prints the CPU time per sprite (whole run and median frame; process CPU time of all threads)
# and the peak memory (VmHWM) of both, and their ratios.
#
#   bench/sprite_bench.sh [build dir]      (default: build)
#
# LOVE comes from the Debian package "love"; when it is missing the script tries to install it
# with apt-get, and leaves its column out where it cannot. SPRITE_BENCH_RUNS (default 3) runs of
# each side and size; the least figures are kept.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
vex="$build/vex"
[ -x "$vex" ] || { echo "no vex in $build" >&2; exit 1; }

work=$(mktemp -d /tmp/spritebench.XXXXXX)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

if ! command -v love >/dev/null 2>&1; then
  if [ "$(id -u)" = 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends love >/dev/null 2>&1 || true
  elif command -v sudo >/dev/null 2>&1; then
    sudo -n env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends love >/dev/null 2>&1 || true
  fi
fi
have_love=$(command -v love >/dev/null 2>&1 && echo 1 || echo 0)
[ "$have_love" = 1 ] || echo "LOVE is not installed and could not be: its column is left out"

for n in $(seq $((200 + $$ % 200)) 799); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp +extension GLX >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done
  if [ -e "/tmp/.X11-unix/X$n" ]; then export DISPLAY=":$n"; break; fi
  kill "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
done
[ -n "$xvfb_pid" ] || { echo "could not start Xvfb" >&2; exit 1; }
# Hermetic enough for figures: private temporary and runtime directories, silent sound.
mkdir -p "$work/run" && chmod 700 "$work/run"
export TMPDIR="$work" XDG_RUNTIME_DIR="$work/run" HOME="$work" ALSOFT_DRIVERS=null

mkdir -p "$work/game/data" "$work/love"
cp "$root/bench/sprite_bench.lua" "$work/game/data/wrap.lua"
cp "$root/data/Sansation_Regular.ttf" "$work/game/data/"  # the host needs its font to start
cp "$root/bench/sprite_love/main.lua" "$root/bench/sprite_love/conf.lua" "$work/love/"
# The pictures: opaque RGBA colour gradients, written as PNG with zlib.
python3 - "$work/game/data" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
for n in (4, 32):
    rows = b"".join(b"\0" + bytes(v for x in range(n) for v in (255 * x // (n - 1), 255 * y // (n - 1), 128, 255))
                    for y in range(n))
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
    with open("%s/sprite%d.png" % (sys.argv[1], n), "wb") as f:
        f.write(png)
PY
cp "$work/game/data/"sprite*.png "$work/love/"

run_vex() {  # size -> its SPRITEBENCH line
  (cd "$work/game" && "$vex" --noreport "$1" 2>&1) | grep -o 'SPRITEBENCH.*' || {
    echo "vex $1 gave no result" >&2; exit 1; }
}
run_love() {  # size -> its SPRITEBENCH line
  (cd "$work" && timeout 600 love "$work/love" "$1" 2>&1) | grep -o 'SPRITEBENCH.*' || {
    echo "love $1 gave no result" >&2; return 1; }
}
field() { sed -n "s/.* $1 \([0-9.]*\).*/\1/p"; }
least() { awk -v m="$1" '{ print (m == "" || $1 < m) ? $1 : m }'; }
row() {
  awk -v n="$1" -v a="$2" -v b="$3" -v f="$4" 'BEGIN {
    if (b == "") printf "%-30s " f " %12s %8s\n", n, a, "-", "-";
    else printf "%-30s " f " " f " %7.2fx\n", n, a, b, a / b }'
}

runs=${SPRITE_BENCH_RUNS:-3}
table=""
for size in 4 32; do
  va="" vm="" vp="" la="" lm="" lp=""
  for _ in $(seq "$runs"); do
    mine=$(run_vex "$size")
    echo "$mine"
    va=$(echo "$mine" | field cpu_us_per_sprite | least "$va")
    vm=$(echo "$mine" | field median_frame_us_per_sprite | least "$vm")
    vp=$(echo "$mine" | field peak_kb | least "$vp")
    if [ "$have_love" = 1 ] && theirs=$(run_love "$size"); then
      echo "$theirs"
      la=$(echo "$theirs" | field cpu_us_per_sprite | least "$la")
      lm=$(echo "$theirs" | field median_frame_us_per_sprite | least "$lm")
      lp=$(echo "$theirs" | field peak_kb | least "$lp")
    fi
  done
  table+=$(row "$size x $size: CPU us/sprite (run)" "$va" "$la" "%12.4f")$'\n'
  table+=$(row "$size x $size: CPU us/sprite (median)" "$vm" "$lm" "%12.4f")$'\n'
  table+=$(row "$size x $size: peak memory (MiB)" "$(awk -v k="$vp" 'BEGIN { print k / 1024 }')" \
    "$([ -n "$lp" ] && awk -v k="$lp" 'BEGIN { print k / 1024 }')" "%12.1f")$'\n'
done
printf "%-30s %12s %12s %8s\n" "" "vex" "LOVE 11.4" "ratio"
printf "%s" "$table"
echo "targets: CPU per sprite at most 0.6x LOVE's at 4 x 4, at most 1.0x at 32 x 32"
