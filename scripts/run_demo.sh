#!/usr/bin/env bash
# Sets up, builds and runs the demo game. With a display the game runs in a window until it is
# closed (or Escape is pressed); without one it runs for a few seconds on a virtual X server and
# a picture of its window is written to a file whose path is printed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
cd "$root"
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$root/build/vex" "$@"
fi
out="$root/out"
mkdir -p "$out"
python3 "$root/scripts/headless_demo.py" "$root/build/vex" "$out/demo.png" "$@"
