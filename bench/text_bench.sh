#!/usr/bin/env bash
# Text benchmark: 20,000 "Hello" per frame at varying positions for 100 frames, drawn by the
# host through one TextFrame (SetPosition + Render per string) and by LOVE 11.4 with
# love.graphics.print, in the same run, under the same private Xvfb and software GL.
# Prints the CPU time per draw (whole run and median frame; process CPU time of all threads)
# and the peak memory (VmHWM) of both, their ratios, and the time to build the first atlas of a
# size in the host.
#
#   bench/text_bench.sh [build dir]      (default: build)
#
# LOVE comes from the Debian package "love"; when it is missing the script tries to install it
# with apt-get, and leaves its column out where it cannot. TEXT_BENCH_RUNS (default 3) runs of
# each side; the least figures are kept.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
vex="$build/vex"
[ -x "$vex" ] || { echo "no vex in $build" >&2; exit 1; }

work=$(mktemp -d /tmp/textbench.XXXXXX)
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
cp "$root/bench/text_bench.lua" "$work/game/data/wrap.lua"
cp "$root/data/Sansation_Regular.ttf" "$work/game/data/"
cp "$root/bench/text_love/main.lua" "$root/bench/text_love/conf.lua" "$root/data/Sansation_Regular.ttf" "$work/love/"

run_vex() {  # mode -> its TEXTBENCH lines
  (cd "$work/game" && "$vex" --noreport "$1" 2>&1) | grep -o 'TEXTBENCH.*' || {
    echo "vex $1 gave no result" >&2; exit 1; }
}
run_love() {
  (cd "$work" && timeout 600 love "$work/love" 2>&1) | grep -o 'TEXTBENCH.*' || {
    echo "love gave no result" >&2; return 1; }
}
field() { sed -n "s/.* $1 \([0-9.]*\).*/\1/p"; }
least() { awk -v m="$1" '{ print (m == "" || $1 < m) ? $1 : m }'; }

runs=${TEXT_BENCH_RUNS:-3}
va="" vm="" vp="" la="" lm="" lp=""
for _ in $(seq "$runs"); do
  mine=$(run_vex draw)
  echo "$mine"
  va=$(echo "$mine" | field cpu_us_per_draw | least "$va")
  vm=$(echo "$mine" | field median_frame_us_per_draw | least "$vm")
  vp=$(echo "$mine" | field peak_kb | least "$vp")
  if [ "$have_love" = 1 ] && theirs=$(run_love); then
    echo "$theirs"
    la=$(echo "$theirs" | field cpu_us_per_draw | least "$la")
    lm=$(echo "$theirs" | field median_frame_us_per_draw | least "$lm")
    lp=$(echo "$theirs" | field peak_kb | least "$lp")
  fi
done

run_vex atlas
printf "%-28s %12s %12s %8s\n" "" "vex" "LOVE 11.4" "ratio"
row() {
  awk -v n="$1" -v a="$2" -v b="$3" -v f="$4" 'BEGIN {
    if (b == "") printf "%-28s " f " %12s %8s\n", n, a, "-", "-";
    else printf "%-28s " f " " f " %7.2fx\n", n, a, b, a / b }'
}
row "CPU us per draw (run)" "$va" "$la" "%12.3f"
row "CPU us per draw (median)" "$vm" "$lm" "%12.3f"
row "peak memory (MiB)" "$(awk -v k="$vp" 'BEGIN { print k / 1024 }')" \
  "$([ -n "$lp" ] && awk -v k="$lp" 'BEGIN { print k / 1024 }')" "%12.1f"
echo "targets: CPU per draw at most 0.5x LOVE's, less memory"
