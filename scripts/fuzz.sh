#!/usr/bin/env bash
# Runs one libFuzzer target for a while: scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
# TARGET is one of args, parse, convert, sound, gl, image, font (tests/fuzz/fuzz_TARGET.cpp). The targets are
# built with clang, AddressSanitizer and UndefinedBehaviorSanitizer into build-fuzz/. The
# growing corpus is build-fuzz/corpus/TARGET (started from the seeds and the saved regression
# inputs); inputs that fail land in build-fuzz/artifacts/TARGET/. Minimise one with
#   build-fuzz/tests/fuzz/fuzz_TARGET -minimize_crash=1 -runs=100000 FILE
# and keep it as tests/fuzz/regress/TARGET/<what-it-shows> so the suite replays it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 2 ]; then
  echo "usage: $0 TARGET SECONDS [libFuzzer options...]" >&2
  exit 2
fi
target=$1 seconds=$2
shift 2
[ -f "$root/tests/fuzz/fuzz_$target.cpp" ] || { echo "no fuzz target '$target'" >&2; exit 2; }
"$root/scripts/setup.sh" --fuzz >/dev/null
build="$root/build-fuzz"
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=${CC:-clang} CXX=${CXX:-clang++} cmake -S "$root" -B "$build" -DVEX_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j"${JOBS:-2}" --target "fuzz_$target" fuzz_seeds >/dev/null
corpus="$build/corpus/$target" artifacts="$build/artifacts/$target/"
mkdir -p "$corpus" "$artifacts"
inputs=("$corpus" "$build/tests/fuzz/seeds/$target")
[ -d "$root/tests/fuzz/regress/$target" ] && inputs+=("$root/tests/fuzz/regress/$target")
# Private temporary and runtime directories; no audio hardware.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export TMPDIR="$scratch" XDG_RUNTIME_DIR="$scratch" ALSOFT_DRIVERS=null
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/sanitize/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:suppressions=$root/tests/sanitize/ubsan.supp}"
exec nice -n 15 "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=20 \
  -rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix="$artifacts" "$@" "${inputs[@]}"
