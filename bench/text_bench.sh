#!/usr/bin/env bash
# Text benchmark: 20,000 "Hello" per frame at varying positions for 100 frames, drawn by the
# host through one TextFrame (SetPosition + Render per string), by the host through Text_Draw (one
# call per string), and by LOVE 11.4 with love.graphics.print, in the same run, under the same private Xvfb and software GL.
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
. "$root/bench/bench_lib.sh"
bench_find_vex "${1:-$root/build}"
bench_workdir textbench
bench_find_love
bench_xvfb
bench_private_env

bench_game_dir "$root/bench/text_bench.lua"
bench_love_dir "$root/bench/text_love"
cp "$root/data/Sansation_Regular.ttf" "$work/love/"

run_vex() { bench_run_vex TEXTBENCH "$1"; }  # mode -> its TEXTBENCH lines
run_love() { bench_run_love TEXTBENCH; }

runs=${TEXT_BENCH_RUNS:-3}
va="" vm="" vp="" ta="" tm="" tp="" la="" lm="" lp=""
for _ in $(seq "$runs"); do
  mine=$(run_vex draw)
  echo "$mine"
  va=$(echo "$mine" | field cpu_us_per_draw | least "$va")
  vm=$(echo "$mine" | field median_frame_us_per_draw | least "$vm")
  vp=$(echo "$mine" | field peak_kb | least "$vp")
  once=$(run_vex textdraw)
  echo "$once"
  ta=$(echo "$once" | field cpu_us_per_draw | least "$ta")
  tm=$(echo "$once" | field median_frame_us_per_draw | least "$tm")
  tp=$(echo "$once" | field peak_kb | least "$tp")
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
mib() { [ -n "$1" ] && awk -v k="$1" 'BEGIN { print k / 1024 }'; }
row "peak memory (MiB)" "$(mib "$vp")" "$(mib "$lp")" "%12.1f"
echo
printf "%-28s %12s %12s %8s\n" "" "Text_Draw" "LOVE 11.4" "ratio"
row "CPU us per draw (run)" "$ta" "$la" "%12.3f"
row "CPU us per draw (median)" "$tm" "$lm" "%12.3f"
row "peak memory (MiB)" "$(mib "$tp")" "$(mib "$lp")" "%12.1f"
echo
printf "%-28s %12s %12s %8s\n" "" "Text_Draw" "TextFrame" "ratio"
row "CPU us per draw (run)" "$ta" "$va" "%12.3f"
row "CPU us per draw (median)" "$tm" "$vm" "%12.3f"
echo "targets: CPU per draw at most 0.5x LOVE's, less memory; Text_Draw about a kept TextFrame's"
