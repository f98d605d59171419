#!/usr/bin/env bash
# gl table benchmark.
#  1. Calls per second of gl.Vertex(x, y) inside Begin/End from a script, against the floor
#     of calling glVertex2d through LuaJIT's FFI in the same process (target: within 3x).
#  2. A game drawing 20,000 small rectangles per frame for 300 frames, with gl.Rect and with
#     Begin, four gl.Vertex and End per rectangle, against bench/gl_floor.c making the same
#     GL calls from C in a window of the same size (targets: 1.05x and 1.15x of its CPU time).
#
#   bench/gl_bench.sh [build dir]      (default: build)
#
# Each workload runs GL_BENCH_RUNS times (default 3) on both sides; the CPU time of the
# median frame is compared (the least over the runs of each side), since the time of whole
# runs varies by up to 2x here with other load on the machine; whole-run times are printed too.
# Runs under a private Xvfb; process CPU time (all threads) is compared, so other load on
# the machine disturbs the result less than wall time would.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench_lib.sh"
bench_find_vex "${1:-$root/build}"
bench_workdir glbench

floor="$build/bench/gl_floor"
if [ ! -x "$floor" ]; then
  floor="$work/gl_floor"
  cc -O2 -o "$floor" "$root/bench/gl_floor.c" $(pkg-config --cflags --libs sdl2 epoxy)
fi

bench_xvfb
bench_game_dir "$root/bench/gl_bench.lua"
run_vex() { bench_run_vex GLBENCH "$1"; }  # mode -> the GLBENCH line

calls=$(run_vex calls)
echo "$calls"
echo "$calls" | awk '{ for (i = 1; i <= NF; ++i) if ($i == "ratio") r = $(i + 1) }
  END { printf "gl.Vertex / FFI floor: %.2fx (target 3x)\n", r }'

runs=${GL_BENCH_RUNS:-3}
for mode in rect vertex; do
  a="" b=""
  for _ in $(seq "$runs"); do
    mine=$(run_vex "$mode")
    theirs=$("$floor" "$mode")
    echo "$mine"
    echo "$theirs"
    a=$(echo "$mine" | field median_frame_us_per_rect | least "$a")
    b=$(echo "$theirs" | field median_frame_us_per_rect | least "$b")
  done
  target=$([ "$mode" = rect ] && echo 1.05 || echo 1.15)
  awk -v a="$a" -v b="$b" -v m="$mode" -v t="$target" \
    'BEGIN { printf "%s workload (median frame): %.3f us/rect vs C %.3f us/rect: %.3fx (target %sx)\n", m, a, b, a / b, t }'
done
