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
build=$(cd "${1:-$root/build}" && pwd)
vex="$build/vex"
[ -x "$vex" ] || { echo "no vex in $build" >&2; exit 1; }

work=$(mktemp -d /tmp/glbench.XXXXXX)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

floor="$build/bench/gl_floor"
if [ ! -x "$floor" ]; then
  floor="$work/gl_floor"
  cc -O2 -o "$floor" "$root/bench/gl_floor.c" $(pkg-config --cflags --libs sdl2 epoxy)
fi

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

mkdir -p "$work/game/data"
cp "$root/bench/gl_bench.lua" "$work/game/data/wrap.lua"
cp "$root/data/Sansation_Regular.ttf" "$work/game/data/"

run_vex() {  # mode -> the GLBENCH line
  (cd "$work/game" && "$vex" --noreport "$1" 2>&1) | grep -o 'GLBENCH.*' || {
    echo "vex $1 gave no result" >&2; exit 1; }
}
field() { sed -n "s/.* $1 \([0-9.]*\).*/\1/p"; }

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
    a=$(echo "$mine" | field median_frame_us_per_rect | awk -v m="$a" '{ print (m == "" || $1 < m) ? $1 : m }')
    b=$(echo "$theirs" | field median_frame_us_per_rect | awk -v m="$b" '{ print (m == "" || $1 < m) ? $1 : m }')
  done
  target=$([ "$mode" = rect ] && echo 1.05 || echo 1.15)
  awk -v a="$a" -v b="$b" -v m="$mode" -v t="$target" \
    'BEGIN { printf "%s workload (median frame): %.3f us/rect vs C %.3f us/rect: %.3fx (target %sx)\n", m, a, b, a / b, t }'
done
