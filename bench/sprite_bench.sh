#!/usr/bin/env bash
# Sprite benchmark: 10,000 sprites per frame at varying positions for 100 measured frames, of a
# 4 x 4 and of a 32 x 32 pixel picture, and of the 4 x 4 one tinted sprite by sprite with
# gl.Color, drawn by the host with tex:Draw and by LOVE 11.4 with love.graphics.draw, in the
# same run, under the same private Xvfb, on the software rasteriser and on the no-op driver
# (ten times the sprites there; see bench_gl_modes in bench_lib.sh).
# Prints the CPU time per sprite (whole run and median frame; process CPU time of all threads)
# and the peak memory (VmHWM) of both, and their ratios; with VEX_BASELINE=<another vex> the
# ratios of this build to that one too.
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
bench_find_baseline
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

runs=${SPRITE_BENCH_RUNS:-3}
for gl in $(bench_gl_modes); do
  bench_gl_env "$gl"
  table=""
  for size in 4 32 4tint; do
    va="" vm="" vp="" la="" lm="" lp="" ba="" bm=""
    for _ in $(seq "$runs"); do
      mine=$(bench_run_vex SPRITEBENCH "$size")
      echo "$gl: $mine"
      bench_keep va cpu_us_per_sprite "$mine"
      bench_keep vm median_frame_us_per_sprite "$mine"
      bench_keep vp peak_kb "$mine"
      if [ "$have_love" = 1 ] && theirs=$(bench_run_love SPRITEBENCH "$size"); then
        echo "$gl: $theirs"
        bench_keep la cpu_us_per_sprite "$theirs"
        bench_keep lm median_frame_us_per_sprite "$theirs"
        bench_keep lp peak_kb "$theirs"
      fi
      if [ -n "$baseline" ]; then
        before=$(bench_run_baseline SPRITEBENCH "$size")
        echo "$gl: baseline $before"
        bench_keep ba cpu_us_per_sprite "$before"
        bench_keep bm median_frame_us_per_sprite "$before"
      fi
    done
    name="${size%tint} x ${size%tint}"
    [ "$size" = "${size%tint}" ] || name+=" tinted"
    table+=$(bench_row "$name: CPU us/sprite (run)" "$va" "$la" "%12.4f")$'\n'
    table+=$(bench_row "$name: CPU us/sprite (median)" "$vm" "$lm" "%12.4f")$'\n'
    table+=$(bench_row "$name: peak memory (MiB)" "$(bench_mib "$vp")" "$(bench_mib "$lp")" "%12.1f")$'\n'
    if [ -n "$baseline" ]; then
      table+=$(bench_row "$name: us/sprite vs baseline (run)" "$va" "$ba" "%12.4f")$'\n'
      table+=$(bench_row "$name: us/sprite vs baseline (med)" "$vm" "$bm" "%12.4f")$'\n'
    fi
  done
  echo "== $gl GL ($BENCH_SCALE x 10,000 sprites a frame)"
  printf "%-36s %12s %12s %8s\n" "" "vex" "LOVE/before" "ratio"
  printf "%s" "$table"
done
echo "targets: on the no-op driver CPU per sprite at most 0.5x LOVE's, tinted too; on the software"
echo "rasteriser no slower than before"
