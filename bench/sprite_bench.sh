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
. "$root/bench/bench_lib.sh"
bench_find_vex "${1:-$root/build}"
bench_workdir spritebench
bench_find_love
bench_xvfb
bench_private_env

bench_game_dir "$root/bench/sprite_bench.lua"
bench_love_dir "$root/bench/sprite_love"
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

run_vex() { bench_run_vex SPRITEBENCH "$1"; }  # size -> its SPRITEBENCH line
run_love() { bench_run_love SPRITEBENCH "$1"; }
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
