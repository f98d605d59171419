#!/usr/bin/env bash
# Text benchmark: 20,000 "Hello" per frame at varying positions for 100 frames, drawn by the
# host through one TextFrame (SetPosition + Render per string), by the host through Text_Draw (one
# call per string), and by LOVE 11.4 with love.graphics.print, in the same run, under the same
# private Xvfb, on the software rasteriser and on the no-op driver (ten times the draws there;
# see bench_gl_modes in bench_lib.sh).
# Prints the CPU time per draw (whole run and median frame; process CPU time of all threads)
# and the peak memory (VmHWM) of both, their ratios, and the time to build the first atlas of a
# size in the host; with VEX_BASELINE=<another vex> the ratios of this build to that one too.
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
bench_find_baseline
bench_workdir textbench
bench_find_love
bench_xvfb
bench_private_env

bench_game_dir "$root/bench/text_bench.lua"
bench_love_dir "$root/bench/text_love"
cp "$root/data/Sansation_Regular.ttf" "$work/love/"

runs=${TEXT_BENCH_RUNS:-3}
for gl in $(bench_gl_modes); do
  bench_gl_env "$gl"
  va="" vm="" vp="" ta="" tm="" tp="" la="" lm="" lp="" ba="" bm="" bta="" btm=""
  for _ in $(seq "$runs"); do
    mine=$(bench_run_vex TEXTBENCH draw)
    echo "$gl: $mine"
    bench_keep va cpu_us_per_draw "$mine"
    bench_keep vm median_frame_us_per_draw "$mine"
    bench_keep vp peak_kb "$mine"
    once=$(bench_run_vex TEXTBENCH textdraw)
    echo "$gl: $once"
    bench_keep ta cpu_us_per_draw "$once"
    bench_keep tm median_frame_us_per_draw "$once"
    bench_keep tp peak_kb "$once"
    if [ "$have_love" = 1 ] && theirs=$(bench_run_love TEXTBENCH); then
      echo "$gl: $theirs"
      bench_keep la cpu_us_per_draw "$theirs"
      bench_keep lm median_frame_us_per_draw "$theirs"
      bench_keep lp peak_kb "$theirs"
    fi
    if [ -n "$baseline" ]; then
      before=$(bench_run_baseline TEXTBENCH draw)
      echo "$gl: baseline $before"
      bench_keep ba cpu_us_per_draw "$before"
      bench_keep bm median_frame_us_per_draw "$before"
      before=$(bench_run_baseline TEXTBENCH textdraw)
      echo "$gl: baseline $before"
      bench_keep bta cpu_us_per_draw "$before"
      bench_keep btm median_frame_us_per_draw "$before"
    fi
  done
  [ "$gl" = noop ] || bench_run_vex TEXTBENCH atlas
  echo "== $gl GL ($BENCH_SCALE x 20,000 draws a frame)"
  printf "%-36s %12s %12s %8s\n" "TextFrame" "vex" "LOVE 11.4" "ratio"
  bench_row "CPU us per draw (run)" "$va" "$la" "%12.3f"
  bench_row "CPU us per draw (median)" "$vm" "$lm" "%12.3f"
  bench_row "peak memory (MiB)" "$(bench_mib "$vp")" "$(bench_mib "$lp")" "%12.1f"
  printf "%-36s %12s %12s %8s\n" "Text_Draw" "vex" "LOVE 11.4" "ratio"
  bench_row "CPU us per draw (run)" "$ta" "$la" "%12.3f"
  bench_row "CPU us per draw (median)" "$tm" "$lm" "%12.3f"
  bench_row "peak memory (MiB)" "$(bench_mib "$tp")" "$(bench_mib "$lp")" "%12.1f"
  printf "%-36s %12s %12s %8s\n" "" "Text_Draw" "TextFrame" "ratio"
  bench_row "CPU us per draw (run)" "$ta" "$va" "%12.3f"
  bench_row "CPU us per draw (median)" "$tm" "$vm" "%12.3f"
  if [ -n "$baseline" ]; then
    printf "%-36s %12s %12s %8s\n" "" "vex" "before" "ratio"
    bench_row "TextFrame us per draw (run)" "$va" "$ba" "%12.3f"
    bench_row "TextFrame us per draw (median)" "$vm" "$bm" "%12.3f"
    bench_row "Text_Draw us per draw (run)" "$ta" "$bta" "%12.3f"
    bench_row "Text_Draw us per draw (median)" "$tm" "$btm" "%12.3f"
  fi
done
echo "targets: on the no-op driver CPU per draw at most 0.5x LOVE's, less memory, Text_Draw about"
echo "a kept TextFrame's; on the software rasteriser no slower than before"
