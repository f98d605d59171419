#!/usr/bin/env bash
# Sets up, builds and runs every test (unit and end-to-end, the latter under virtual X servers).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
cd "$root/build"
ctest --output-on-failure -j2 "$@"
