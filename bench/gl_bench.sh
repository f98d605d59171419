#!/usr/bin/env bash
# gl table benchmark.
#  1. Calls per second of gl.Vertex(x, y) inside Begin/End from a script, against the floor
#     of calling glVertex2d through LuaJIT's FFI in the same process (target: within 3x).
#  2. A game drawing 20,000 small rectangles per frame for 300 frames, with gl.Rect and with
#     Begin, four gl.Vertex and End per rectangle, against bench/gl_floor.c making the same
#     GL calls from C in a window of the same size, and against LOVE 11.4 drawing the same
#     rectangles with love.graphics.rectangle; with the peak memory of the host and of LOVE.
# Both run on the software rasteriser and on the no-op driver (ten times the rectangles, over
# 100 frames, there; see bench_gl_modes in bench_lib.sh). With VEX_BASELINE=<another vex> the
# ratios of this build to that one too.
#
#   bench/gl_bench.sh [build dir]      (default: build)
#
# Each workload runs GL_BENCH_RUNS times (default 3) on each side; the CPU time of the
# median frame is compared (the least over the runs of each side), since the time of whole
# runs varies by up to 2x here with other load on the machine; whole-run times are printed too.
# Runs under a private Xvfb; process CPU time (all threads) is compared, so other load on
# the machine disturbs the result less than wall time would.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench_lib.sh"
bench_find_vex "${1:-$root/build}"
bench_find_baseline
bench_workdir glbench
bench_find_love

floor="$build/bench/gl_floor"
if [ ! -x "$floor" ]; then
  floor="$work/gl_floor"
  cc -O2 -o "$floor" "$root/bench/gl_floor.c" $(pkg-config --cflags --libs sdl2 epoxy)
fi

bench_xvfb
bench_private_env
bench_game_dir "$root/bench/gl_bench.lua"
bench_love_dir "$root/bench/gl_love"

runs=${GL_BENCH_RUNS:-3}
for gl in $(bench_gl_modes); do
  bench_gl_env "$gl"
  if [ "$gl" = soft ]; then
    calls=$(bench_run_vex GLBENCH calls)
    echo "$calls"
    echo "$calls" | awk '{ for (i = 1; i <= NF; ++i) if ($i == "ratio") r = $(i + 1) }
      END { printf "gl.Vertex / FFI floor: %.2fx (target 3x)\n", r }'
  fi
  la="" lp=""
  table=""
  for mode in rect vertex; do
    a="" b="" p="" ba=""
    for _ in $(seq "$runs"); do
      mine=$(bench_run_vex GLBENCH "$mode")
      theirs=$("$floor" "$mode")
      echo "$gl: $mine"
      echo "$gl: $theirs"
      bench_keep a median_frame_us_per_rect "$mine"
      bench_keep b median_frame_us_per_rect "$theirs"
      bench_keep p peak_kb "$mine"
      if [ "$mode" = rect ] && [ "$have_love" = 1 ] && love_line=$(bench_run_love GLBENCH); then
        echo "$gl: $love_line"
        bench_keep la median_frame_us_per_rect "$love_line"
        bench_keep lp peak_kb "$love_line"
      fi
      if [ -n "$baseline" ]; then
        before=$(bench_run_baseline GLBENCH "$mode")
        echo "$gl: baseline $before"
        bench_keep ba median_frame_us_per_rect "$before"
      fi
    done
    target=$([ "$mode" = rect ] && echo 1.05 || echo 1.15)
    table+=$(awk -v a="$a" -v b="$b" -v m="$mode" -v t="$target" \
      'BEGIN { printf "%s workload (median frame): %.3f us/rect vs C %.3f us/rect: %.3fx (target %sx)\n", m, a, b, a / b, t }')$'\n'
    table+=$(bench_row "$mode: us/rect (median) vs LOVE" "$a" "$la" "%12.4f")$'\n'
    table+=$(bench_row "$mode: peak memory (MiB) vs LOVE" "$(bench_mib "$p")" "$(bench_mib "$lp")" "%12.1f")$'\n'
    [ -z "$baseline" ] || table+=$(bench_row "$mode: us/rect (median) vs before" "$a" "$ba" "%12.4f")$'\n'
  done
  echo "== $gl GL ($BENCH_SCALE x 20,000 rectangles a frame; the C floor draws 20,000)"
  printf "%s" "$table"
done
echo "targets: on the no-op driver gl.Rect at most 0.5x LOVE's CPU per rectangle and less peak"
echo "memory; on the software rasteriser no slower than before"
