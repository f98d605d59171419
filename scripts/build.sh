#!/usr/bin/env bash
# Configures and builds VEX into build/ (after scripts/setup.sh has run once). Arguments are
# passed to the configure step (scripts/test.sh passes -DVEX_WERROR=ON).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEX_WERROR=OFF "$@" >/dev/null
cmake --build "$root/build" -j"$jobs"
