#!/usr/bin/env bash
# Music benchmark: one streamed ten-minute Ogg Vorbis piece and 32 looping effects, played by the
# host (Sound_Stream, Sound_Load) and by LOVE 11.4 (love.audio.newSource(file, "stream") and
# static sources), in the same run, under the same private Xvfb, on OpenAL Soft's silent device.
# Prints what the sound adds per 60 Hz frame (process CPU time of all threads, microseconds) and
# the memory the stream adds while it plays (KiB), of both.
#
#   bench/music_bench.sh [build dir]      (default: build)
#
# Needs sox for the piece. LOVE comes from the Debian package "love" (see bench_lib.sh).
# MUSIC_BENCH_RUNS (default 3) runs of each side; the least figures are kept.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench_lib.sh"
bench_find_vex "${1:-$root/build}"
bench_workdir musicbench
bench_find_love
bench_xvfb
bench_private_env

bench_game_dir "$root/bench/music_bench.lua"
cp "$root/bench/music_measure.lua" "$work/game/data/"
mkdir -p "$work/love"
cp "$root/bench/music_love/main.lua" "$root/bench/music_measure.lua" "$root/bench/bench_measure.lua" "$work/love/"
# The shared LOVE configuration, with sound.
grep -v "modules\.audio\|modules\.sound" "$root/bench/love_conf.lua" >"$work/love/conf.lua"
sox -q -n -r 44100 -c 2 "$work/game/data/long.ogg" synth 600 sine 441 vol 0.3
sox -q -n -r 44100 -c 1 "$work/game/data/fx.wav" synth 0.5 sine 880 vol 0.3
cp "$work/game/data/long.ogg" "$work/game/data/fx.wav" "$work/love/"

runs=${MUSIC_BENCH_RUNS:-3}
vs="" vk="" ls="" lk=""
for _ in $(seq "$runs"); do
  mine=$(bench_run_vex MUSICBENCH run)
  echo "$mine"
  vs=$(echo "$mine" | field sound_us_per_frame | least "$vs")
  vk=$(echo "$mine" | field stream_extra_kb | least "$vk")
  if [ "$have_love" = 1 ] && theirs=$(bench_run_love MUSICBENCH); then
    echo "$theirs"
    ls=$(echo "$theirs" | field sound_us_per_frame | least "$ls")
    lk=$(echo "$theirs" | field stream_extra_kb | least "$lk")
  fi
done
row() {
  awk -v n="$1" -v a="$2" -v b="$3" 'BEGIN {
    if (b == "") printf "%-40s %10.1f %10s %8s\n", n, a, "-", "-";
    else printf "%-40s %10.1f %10.1f %7.2fx\n", n, a, b, (b > 0 ? a / b : 0) }'
}
printf "%-40s %10s %10s %8s\n" "" "vex" "LOVE 11.4" "ratio"
row "sound per 60 Hz frame (CPU us)" "$vs" "$ls"
row "10-minute stream while playing (KiB)" "$vk" "$lk"
echo "target: the stream adds less than 2048 KiB"
