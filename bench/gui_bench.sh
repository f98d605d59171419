#!/usr/bin/env bash
# The GUI benchmark (build/bench/gui_bench: about 200 widgets in nested tables beside an idle
# frame) run on the software rasteriser and on the no-op driver, one after the other in the same
# call under the same private Xvfb; with GUI_BENCH_BASELINE=<another gui_bench> that build runs
# beside it in both, so that the two are compared under the same load.
#
#   bench/gui_bench.sh [build dir] [frames]      (defaults: build, 300)
#
# BENCH_GL picks the drivers (see bench_gl_modes in bench_lib.sh); GUI_BENCH_ONLY is passed on.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench_lib.sh"
build=$(cd "${1:-$root/build}" && pwd)
frames=${2:-300}
gui="$build/bench/gui_bench"
[ -x "$gui" ] || { echo "no gui_bench in $build/bench" >&2; exit 1; }
baseline="${GUI_BENCH_BASELINE:-}"
[ -z "$baseline" ] || [ -x "$baseline" ] || { echo "GUI_BENCH_BASELINE $baseline is not a program" >&2; exit 1; }
bench_workdir guibench
bench_xvfb
bench_private_env
cd "$root"  # the benchmark reads the font from data/

steady() { sed -n 's/^steady screen adds \([0-9.-]*\) ms.*/\1/p'; }
for gl in $(bench_gl_modes); do
  bench_gl_env "$gl"
  echo "== $gl GL"
  mine=$("$gui" "$frames")
  echo "$mine"
  if [ -n "$baseline" ]; then
    before=$("$baseline" "$frames")
    echo "-- baseline:"
    echo "$before"
    bench_row "$gl: steady adds (ms) vs before" "$(echo "$mine" | steady)" "$(echo "$before" | steady)" "%12.3f"
  fi
done
