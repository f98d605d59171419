#!/usr/bin/env bash
# Turns a game directory into a folder a player unpacks and runs, and a tarball of it.
#
#   scripts/package.sh [--name NAME] GAME_DIR OUT
#   scripts/package.sh --windows [--name NAME] GAME_DIR OUT
#
# makes OUT/NAME/ and OUT/NAME.tar.gz, and OUT/NAME.debug with the host's debugging
# information. NAME defaults to the game directory's name. The folder holds the host (vex,
# stripped), the shared libraries it needs that a desktop Linux does not carry (lib/), the
# game's data/ and quarn/, the launcher `play` and README.txt for players. The host is
# build/vex (built first when missing) or the one VEX_BINARY names. A package made before is
# replaced only once the new one is complete: any failure leaves it as it was.
#
# With --windows it makes OUT/NAME/ and OUT/NAME.zip for 64-bit Windows instead: the host
# cross-built by scripts/build_windows.sh (build-windows/host/vex.exe, or VEX_BINARY) as
# NAME.exe, the DLLs it needs that are not Windows' own, the game's data/ and quarn/ and
# README.txt.
set -euo pipefail
# Byte-wise tests of names and settings, whatever the caller's language.
export LC_ALL=C
root=$(cd -- "$(dirname -- "$0")/.." && pwd)

usage() {
  echo "usage: scripts/package.sh [--windows] [--name NAME] GAME_DIR OUT" >&2
  exit 2
}
fail() {
  echo "package: $*" >&2
  exit 1
}

name=""
windows=0
while [ $# -gt 0 ]; do
  case "$1" in
    --windows) windows=1; shift ;;
    --name) [ $# -ge 2 ] || usage; name=$2; shift 2 ;;
    --name=*) name=${1#--name=}; shift ;;
    -h|--help) usage ;;
    --) shift; break ;;
    -*) usage ;;
    *) break ;;
  esac
done
[ $# -eq 2 ] || usage
game=$1
out=$2

[ -f "$game/data/wrap.lua" ] ||
  fail "$game is not a game directory: it has no data/wrap.lua (the script the host starts)"
game=$(cd -- "$game" && pwd -P)
if [ -z "$name" ]; then
  # The folder, the tarball and the per-user directory carry the name: keep it to plain characters.
  name=$(basename -- "$game" | sed 's/[^A-Za-z0-9._-]/-/g; s/^[.-]*//')
fi
case "$name" in
  ''|.*|*[!A-Za-z0-9._-]*) fail "the name '$name' must be letters, digits, '.', '_' or '-' and not start with '.'" ;;
esac

# The value the host would take for config_name from the game's settings file: the last line
# naming the option (name compared by its letters, as the host does); "unset" when none does.
settings_config() {
  awk '
    BEGIN { value = "unset" }
    { sub(/#.*/, ""); sub(/^[ \t\r]+/, ""); sub(/[ \t\r]+$/, ""); eq = index($0, "="); if (eq == 0) next
      key = tolower(substr($0, 1, eq - 1)); gsub(/[^a-z]/, "", key)
      if (key == "configname") value = "=" substr($0, eq + 1) }
    END { print value }' "$1"
}
# What the host allows for config_name (the folder's name in the per-user directory); its
# reason, word for word, when the value is not allowed.
path_part_problem() {
  local v=$1
  if [ -z "$v" ] || [ "$v" = . ] || [ "$v" = .. ] || [ ${#v} -gt 255 ] || [[ $v == */* ]] ||
     [[ $v =~ [[:cntrl:]] ]]; then
    echo 'it must be one folder name: 1 to 255 bytes, not "." or "..", with no "/" and no control characters'
  fi
}
config=""
if [ -f "$game/quarn/settings" ]; then
  config=$(settings_config "$game/quarn/settings")
  if [ "$config" = unset ]; then
    config=""
  else
    config=${config#=}
    problem=$(path_part_problem "$config")
    [ -z "$problem" ] || fail "$game/quarn/settings: invalid value \"$config\" for option config_name: $problem"
  fi
fi

font=""
for f in "$game/Sansation_Regular.ttf" "$game/data/Sansation_Regular.ttf"; do
  if [ -f "$f" ]; then font=$f; break; fi
done
[ -n "$font" ] || fail "$game has no Sansation_Regular.ttf (in the directory itself or in data/); the host needs it"

if [ $windows -eq 1 ]; then
  host=${VEX_BINARY:-$root/build-windows/host/vex.exe}
  if [ ! -f "$host" ]; then
    [ -z "${VEX_BINARY:-}" ] || fail "no host at $host"
    "$root/scripts/build_windows.sh"
  fi
  tools=(x86_64-w64-mingw32-objdump x86_64-w64-mingw32-strip zip realpath)
else
  host=${VEX_BINARY:-$root/build/vex}
  if [ ! -x "$host" ]; then
    [ -z "${VEX_BINARY:-}" ] || fail "no host at $host"
    "$root/scripts/build.sh"
  fi
  tools=(patchelf ldd readelf tar objcopy realpath)
fi
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
done
host=$(realpath -- "$host")

# Checked before anything is made: a refusal leaves nothing behind in the game.
out=$(realpath -m -- "$out")
case "$out/" in
  "$game"/data/*|"$game"/quarn/*) fail "OUT must not lie inside the game's data/ or quarn/, which go into the package" ;;
esac
dest="$out/$name"
if [ -e "$dest" ] && [ ! -f "$dest/.vex-package" ]; then
  fail "$dest exists and is not a package made by this script; remove it or choose another OUT"
fi
mkdir -p -- "$out"
write_linux_launcher_and_readme() {
cat > "$stage/play" <<'EOF'
#!/bin/sh
# Starts the game: the host runs in this folder, wherever it lies, and finds its libraries in
# lib/ through its own run-path.
here=$(dirname "$(readlink -f "$0")") || exit 1
cd "$here" || exit 1
exec ./vex "$@"
EOF
chmod 755 "$stage/play"

cat > "$stage/README.txt" <<EOF
$name
$(printf '%s' "$name" | tr -c '\n' '=')

To play, run the file "play" in this folder (double-click it, or type ./play in a terminal).
The folder can lie anywhere; nothing needs to be installed. Arguments given to "play" reach the
game.

You need a 64-bit x86 Linux with OpenGL graphics (Mesa or your card maker's driver), X11 or
XWayland, glibc 2.34 or newer and the C++ runtime of GCC 11 or newer (Debian 12 and Ubuntu
22.04 have them). Everything else the game uses is in this folder.

Files the game saves (settings, saved games) go to \$XDG_CONFIG_HOME/$config/, which is
usually ~/.config/$config/. Delete that folder to start afresh.

To uninstall, delete this folder and ~/.config/$config/.

Made with VEX.
EOF
}

stage_linux_host() {
  # Libraries the package leaves to the player's system: the C library, the C++ and compiler
  # runtimes (the player's GL driver links them too, and an older copy would shadow theirs), zlib,
  # OpenGL and its drivers, the X11 and Wayland client libraries, and the ALSA and PulseAudio
  # clients. What those link in turn is the system's business too: it is never followed. sndio's
  # client is no part of most desktops (SDL2 and OpenAL Soft link it directly): it is bundled.
  # JACK and PipeWire are never linked directly; the sound libraries load them at run time, when
  # there.
  system_lib() {
    case "$1" in
      ld-linux*|libc.so.*|libm.so.*|libdl.so.*|libpthread.so.*|librt.so.*|libresolv.so.*|libutil.so.*|libanl.so.*|libmvec.so.*) return 0 ;;
      libstdc++.so.*|libgcc_s.so.*|libz.so.*) return 0 ;;
      libGL.so.*|libGLX.so.*|libGLX_*|libGLdispatch.so.*|libOpenGL.so.*|libEGL.so.*|libEGL_*|libGLES*|libgbm.so.*|libdrm*|libglapi.so.*) return 0 ;;
      libX*|libxcb*|libxshmfence.so.*|libxkbcommon.so.*|libwayland-*) return 0 ;;
      libasound.so.*|libpulse.so.*|libpulse-simple.so.*|libjack.so.*|libpipewire-*) return 0 ;;
    esac
    return 1
  }
  needed() {
    readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'
  }

  # Where this machine's loader finds each library of the host's closure.
  declare -A where=()
  while read -r soname arrow path _; do
    [ "$arrow" = "=>" ] || continue
    [ "$path" != "not" ] || fail "the host's library $soname is not found on this machine"
    where[$soname]=$path
  done < <(ldd "$host")
  # Every library reachable from the host through libraries that are not the system's.
  bundled=()
  declare -A seen=()
  queue=($(needed "$host"))
  while [ ${#queue[@]} -gt 0 ]; do
    soname=${queue[0]}
    queue=("${queue[@]:1}")
    [ -z "${seen[$soname]:-}" ] || continue
    seen[$soname]=1
    system_lib "$soname" && continue
    [ -n "${where[$soname]:-}" ] || fail "ldd does not resolve $soname, which the host needs"
    bundled+=("$soname=${where[$soname]}")
    queue+=($(needed "${where[$soname]}"))
  done

  mkdir -p "$stage/lib"
  # The host without its debugging information, which stays beside the package: crash traces of
  # the shipped host name functions and lines again with it (see README.txt in the repository).
  debug_file="$name.debug"
  objcopy --only-keep-debug -- "$host" "$work/$debug_file"
  objcopy --strip-all --add-gnu-debuglink="$work/$debug_file" -- "$host" "$stage/vex"
  chmod 755 "$stage/vex"
  patchelf --set-rpath '$ORIGIN/lib' "$stage/vex"
  for entry in "${bundled[@]}"; do
    soname=${entry%%=*}
    cp -L "${entry#*=}" "$stage/lib/$soname"
    chmod 644 "$stage/lib/$soname"
    # A library's own dependencies are found beside it: the host's run-path covers only the
    # libraries the host itself names.
    patchelf --set-rpath '$ORIGIN' "$stage/lib/$soname"
  done
}

# Everything new is made under a temporary name in OUT (the same file system, so that the
# renames at the end are atomic) and removed on any failure.
work=$(mktemp -d "$out/.$name.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
stage="$work/$name"
mkdir "$stage"

if [ $windows -eq 1 ]; then
  . "$root/scripts/package_windows.sh"
  stage_windows_host
else
  stage_linux_host
fi

# Links are followed: a player's copy has nothing to point back into the developer's machine.
cp -RL --preserve=mode,timestamps "$game/data" "$stage/data"
[ "$font" = "$game/data/Sansation_Regular.ttf" ] || cp "$font" "$stage/data/Sansation_Regular.ttf"
mkdir -p "$stage/quarn"
if [ -d "$game/quarn" ]; then
  # The host reads scripts and settings from quarn/; the engine's sources (this repository's
  # own quarn/) are no part of a game.
  (cd "$game/quarn" && find . \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \
      -o -name 'CMakeLists.txt' \) -prune -o \( -type f -o -type l \) -print0 | tar --null -h -T - -cf -) | (cd "$stage/quarn" && tar -xf -)
fi
# The per-user directory is the game's own: the settings name it unless the game already does.
settings="$stage/quarn/settings"
if [ -z "$config" ]; then
  config=$name
  if [ -s "$settings" ] && [ -n "$(tail -c 1 "$settings")" ]; then echo >> "$settings"; fi
  printf '# The per-user directory of this game (added by scripts/package.sh)\nconfig_name=%s\n' "$name" >> "$settings"
fi

if [ $windows -eq 1 ]; then
  write_windows_readme
else
  write_linux_launcher_and_readme
fi
touch "$stage/.vex-package"

# Whoever unpacks it (root for all users, say) and whatever the umask here: folders 0755, and
# every file readable by all (executables keep their x bits).
find "$stage" -type d -exec chmod 755 {} +
find "$stage" -type f -exec chmod a+r,go-w {} +

if [ $windows -eq 1 ]; then
  archive=$name.zip
  # The zip is complete (its directory at the end, checked, the data on disk) before anything
  # old goes.
  (cd "$work" && zip -q -r -X "$archive" "$name" -x "$name/.vex-package")
  unzip -tq "$work/$archive" >/dev/null
  kept=()
else
  archive=$name.tar.gz
  # The tarball is complete (gzip's end written, the data on disk) before anything old goes.
  tar -C "$work" --owner=0 --group=0 --numeric-owner --exclude=.vex-package -czf "$work/$archive" -- "$name"
  gzip -t "$work/$archive"
  kept=("$debug_file")
fi
sync -- "$work/$archive" "${kept[@]/#/$work/}"
chmod 644 "$work/$archive" "${kept[@]/#/$work/}"
if [ -e "$dest" ]; then
  mv -- "$dest" "$work/previous"
fi
if ! mv -- "$stage" "$dest"; then
  [ ! -e "$work/previous" ] || mv -- "$work/previous" "$dest"
  fail "cannot put the new package in place of $dest"
fi
mv -- "$work/$archive" "$out/$archive"
if [ $windows -eq 1 ]; then
  echo "package: $dest ($(ls "$dest" | grep -ci '\.dll$') DLLs) and $out/$archive"
else
  mv -- "$work/$debug_file" "$out/$debug_file"
  echo "package: $dest ($(ls "$dest/lib" | wc -l) libraries), $out/$archive and $out/$debug_file"
fi
