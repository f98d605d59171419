#!/usr/bin/env bash
# Rich-text layout with many sizes and styles: one FancyTextFrame whose markup has 40 S sizes
# (1 ... 40 times the base size) x 8 styles (plain, B, I, U and their combinations), laid out once
# (UpdateSize) in wrap_init, and drawn for one frame. Prints the wall time and peak memory
# (VmHWM) of the run, less those of the same run with plain text, under a private Xvfb.
#
#   bench/text_markup_bench.sh [vex binary] [sizes] [styles]   (default: build/vex 40 8)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
vex=$(realpath "${1:-$root/build/vex}")
sizes=${2:-40}
styles=${3:-8}
[ -x "$vex" ] || { echo "no vex at $vex" >&2; exit 1; }
. "$root/bench/bench_lib.sh"
bench_workdir markupbench
bench_xvfb

run() {  # $1: "markup" or "plain"
  local game="$work/$1"
  mkdir -p "$game/data"
  cp "$root/data/Sansation_Regular.ttf" "$game/data/"
  cat >"$game/data/wrap.lua" <<LUA
local STYLES = {"", "B", "I", "U", "BI", "BU", "IU", "BIU"}
local T = string.char(1)
local text = {}
if "$1" == "markup" then
  for s = 1, $sizes do
    for k = 1, $styles do text[#text + 1] = T .. "/B/I/US" .. s .. STYLES[k] .. T .. "Ag" end
  end
else
  for i = 1, $sizes * $styles do text[#text + 1] = "Ag" end
end
local f
function generic_wrap(g, ...) return g(...) end
function wrap_init()
  f = FancyTextFrame_Make(table.concat(text))
  local t = os.clock()
  f:UpdateSize(1000, 700)
  print(string.format("layout cpu %.3f s", os.clock() - t))
  f:SetPosition(0, 0, 0, 0, 1023, 767)
end
function de_fuckshit() end
function fuckshit() end
local frames = 0
function UI_Loop() frames = frames + 1 if frames >= 2 then TriggerExit() end end
function gcstep() end
function UI_Key() end
function render() f:Render() return false end
LUA
  local start end_ hwm
  start=$(date +%s.%N)
  (cd "$game"; exec env HOME="$work" XDG_CONFIG_HOME="$work/config" "$vex" --report=false \
     >"$work/$1.log" 2>&1) &
  local pid=$!
  (peak=0
   while kill -0 $pid 2>/dev/null; do
     v=$(awk '/VmHWM/ {print $2}' /proc/$pid/status 2>/dev/null || echo 0)
     [ -n "$v" ] && [ "$v" -gt "$peak" ] && peak=$v
     sleep 0.05
   done
   echo "$peak" >"$work/$1.hwm")
  end_=$(date +%s.%N)
  echo "$(echo "$end_ - $start" | bc) $(cat "$work/$1.hwm")"
}
read -r plain_s plain_kb < <(run plain)
read -r markup_s markup_kb < <(run markup)
echo "markup of $sizes sizes x $styles styles ($(( sizes * styles )) pieces) with $vex:"
echo "  run: ${markup_s} s, peak ${markup_kb} kB; plain text of as many pieces: ${plain_s} s, peak ${plain_kb} kB"
echo "  the sizes and styles cost: $(echo "$markup_s - $plain_s" | bc) s, $(( (markup_kb - plain_kb) / 1024 )) MB"
echo "  UpdateSize alone (process CPU time): $(grep -o 'layout cpu [0-9.]* s' "$work/markup.log" | cut -d' ' -f3) s with markup," \
     "$(grep -o 'layout cpu [0-9.]* s' "$work/plain.log" | cut -d' ' -f3) s plain"
