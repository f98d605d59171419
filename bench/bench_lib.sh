# What the benchmark scripts that run the host (and LOVE 11.4) under a private X server share.
# Sourced after `root` is set to the checkout:
#
#   root=$(cd "$(dirname "$0")/.." && pwd)
#   . "$root/bench/bench_lib.sh"
#
# The functions set these globals: build, vex (bench_find_vex), work (bench_workdir), have_love
# (bench_find_love), xvfb_pid and DISPLAY (bench_xvfb).

# The host in the build directory $1: sets build and vex, or stops the script.
bench_find_vex() {
  build=$(cd "$1" && pwd)
  vex="$build/vex"
  [ -x "$vex" ] || { echo "no vex in $build" >&2; exit 1; }
}

# A temporary work directory /tmp/<name>.XXXXXX in $work; on exit the X server is stopped and the
# directory removed.
bench_workdir() {
  work=$(mktemp -d "/tmp/$1.XXXXXX")
  xvfb_pid=""
  trap bench_cleanup EXIT
}
bench_cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}

# LOVE comes from the Debian package "love"; when it is missing, apt-get installs it where it
# may (as root, or through sudo without a password). have_love is 1 when it is there.
bench_find_love() {
  if ! command -v love >/dev/null 2>&1; then
    if [ "$(id -u)" = 0 ]; then
      DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends love >/dev/null 2>&1 || true
    elif command -v sudo >/dev/null 2>&1; then
      sudo -n env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends love >/dev/null 2>&1 || true
    fi
  fi
  have_love=$(command -v love >/dev/null 2>&1 && echo 1 || echo 0)
  [ "$have_love" = 1 ] || echo "LOVE is not installed and could not be: its column is left out"
}

# A private Xvfb on the first free display from a number that differs between processes, so
# that benchmarks and tests running side by side do not meet; exports DISPLAY.
bench_xvfb() {
  local n
  for n in $(seq $((200 + $$ % 200)) 799); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp +extension GLX >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done
    if [ -e "/tmp/.X11-unix/X$n" ]; then export DISPLAY=":$n"; return; fi
    kill "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  done
  echo "could not start Xvfb" >&2
  exit 1
}

# Hermetic enough for figures: private temporary and runtime directories, silent sound.
bench_private_env() {
  mkdir -p "$work/run" && chmod 700 "$work/run"
  export TMPDIR="$work" XDG_RUNTIME_DIR="$work/run" HOME="$work" ALSOFT_DRIVERS=null
}

# The host's game in $work/game: the benchmark game $1 as data/wrap.lua, with the bootstrap and
# measuring files it loads, and the font the host needs to start.
bench_game_dir() {
  mkdir -p "$work/game/data"
  cp "$1" "$work/game/data/wrap.lua"
  cp "$root/bench/bench_game.lua" "$root/bench/bench_measure.lua" "$root/data/Sansation_Regular.ttf" "$work/game/data/"
}

# LOVE's game in $work/love: the main.lua of the directory $1, the shared conf.lua and the
# measuring file.
bench_love_dir() {
  mkdir -p "$work/love"
  cp "$1/main.lua" "$root/bench/bench_measure.lua" "$work/love/"
  cp "$root/bench/love_conf.lua" "$work/love/conf.lua"
}

# Runs the host's game with the script argument $2; prints its lines from "$1" on, or stops the
# script (or the command substitution it runs in) when there are none.
bench_run_vex() {
  (cd "$work/game" && "$vex" --noreport "$2" 2>&1) | grep -o "$1.*" || {
    echo "vex $2 gave no result" >&2; exit 1; }
}

# Runs LOVE's game with the arguments after $1; prints its lines from "$1" on, or fails.
bench_run_love() {
  local tag=$1
  shift
  (cd "$work" && timeout 600 love "$work/love" "$@" 2>&1) | grep -o "$tag.*" || {
    echo "love${1:+ $1} gave no result" >&2; return 1; }
}

# The figure after the word $1 in the line read.
field() { sed -n "s/.* $1 \([0-9.]*\).*/\1/p"; }
# The less of the figure read and $1 (which may be empty).
least() { awk -v m="$1" '{ print (m == "" || $1 < m) ? $1 : m }'; }

# The two GL drivers a drawing benchmark runs on, one after the other in the same call:
#   soft  the software rasteriser, whose threads do most of the drawing work;
#   noop  the same driver with GALLIUM_NOOP=1, which accepts every draw and skips it: what is
#         left is the host's own work per draw and the driver's front end, as on a machine
#         with a GPU.
# BENCH_GL ("soft", "noop" or both, the default) picks them. The no-op runs' workloads are
# BENCH_NOOP_SCALE (default 10) times the default size, so that frames outweigh start-up.
bench_gl_modes() { echo "${BENCH_GL:-soft noop}"; }
# Sets the environment of the GL mode $1 (GALLIUM_NOOP, BENCH_SCALE) for what runs next.
bench_gl_env() {
  if [ "$1" = noop ]; then
    export GALLIUM_NOOP=1 BENCH_SCALE="${BENCH_NOOP_SCALE:-10}"
  else
    unset GALLIUM_NOOP
    export BENCH_SCALE=1
  fi
}

# VEX_BASELINE names another build of the host (today's, say) that runs the same workloads in
# the same call, so that "no slower than before" is judged under the same load. Sets baseline
# to the binary, or to nothing.
bench_find_baseline() {
  baseline="${VEX_BASELINE:-}"
  [ -z "$baseline" ] || [ -x "$baseline" ] || { echo "VEX_BASELINE $baseline is not a program" >&2; exit 1; }
}
# bench_run_vex with the baseline binary.
bench_run_baseline() {
  local vex="$baseline"
  bench_run_vex "$@"
}

# One row of a result table: name, the host's figure, the other's figure (may be empty), the
# printf format of a figure; the ratio of the two after them.
bench_row() {
  awk -v n="$1" -v a="$2" -v b="$3" -v f="$4" 'BEGIN {
    if (b == "") printf "%-36s " f " %12s %8s\n", n, a, "-", "-";
    else printf "%-36s " f " " f " %7.2fx\n", n, a, b, a / b }'
}
# KiB read as MiB (nothing stays nothing).
bench_mib() { [ -n "$1" ] && awk -v k="$1" 'BEGIN { print k / 1024 }'; }
# Keeps in the variable named $1 the less of its value and the figure after the word $2 in the
# result line $3.
bench_keep() { printf -v "$1" '%s' "$(echo "$3" | field "$2" | least "${!1}")"; }
