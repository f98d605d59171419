#!/usr/bin/env bash
# Sets up, builds and runs every test (unit, fuzz-corpus replays and end-to-end, the latter
# under virtual X servers).
#   scripts/test.sh [ctest options]             the plain build (build/)
#   scripts/test.sh --sanitize [ctest options]  the same suite built with AddressSanitizer and
#                                               UndefinedBehaviorSanitizer (build-asan/)
#   scripts/test.sh --all [ctest options]       both, the plain suite first
#   --no-windows (before the others)            leaves out the Windows build and its tests under
#                                               Wine (label "windows"), which the plain suite
#                                               otherwise holds
# The plain build treats compiler warnings as errors.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=plain
windows=1
while [ $# -gt 0 ]; do
  case "$1" in
    --sanitize) mode=sanitize; shift ;;
    --all) mode=all; shift ;;
    --no-windows) windows=0; shift ;;
    *) break ;;
  esac
done
jobs=$(nproc 2>/dev/null || echo 2)

if [ $windows -eq 1 ]; then "$root/scripts/setup.sh" --windows; else "$root/scripts/setup.sh"; fi

run_plain() {
  if [ $windows -eq 1 ]; then
    # The Windows host (and, the first time, its libraries) before the suite that tests it.
    nice -n 10 "$root/scripts/build_windows.sh" -DVEX_WERROR=ON
  fi
  "$root/scripts/build.sh" -DVEX_WERROR=ON -DVEX_WINDOWS_TESTS=$([ $windows -eq 1 ] && echo ON || echo OFF)
  (cd "$root/build" && ctest --output-on-failure -j2 "$@")
}

run_sanitized() {
  local build="$root/build-asan"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEX_SANITIZE=ON >/dev/null
  cmake --build "$build" -j"$jobs"
  # Reports of an earlier run would fail this one.
  rm -rf "$build/tests/sanitizer-logs"
  mkdir -p "$build/tests/sanitizer-logs"
  (cd "$build" && ctest --output-on-failure -j2 "$@")
}

case $mode in
  plain) run_plain "$@" ;;
  sanitize) run_sanitized "$@" ;;
  all) run_plain "$@"; run_sanitized "$@" ;;
esac
