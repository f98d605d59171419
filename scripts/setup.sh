#!/usr/bin/env bash
# Installs everything VEX needs on Debian 12 and fetches luabind's Debian source,
# which CMake then builds as a static library against LuaJIT.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

packages=(
  build-essential cmake pkg-config dpkg-dev git python3
  libsdl2-dev libx11-dev libepoxy-dev libglu1-mesa-dev libgl1-mesa-dev libgl1-mesa-dri
  libluajit-5.1-dev libboost-dev libfreetype-dev libpng-dev libjpeg-dev zlib1g-dev
  libopenal-dev libsndfile1-dev
  libsdl2-image-dev
  libgtest-dev
  xvfb xauth xdotool libxdamage1 x11-apps x11-utils x11-xkb-utils sox binutils fonts-dejavu-core fonts-wqy-microhei
  # scripts/package.sh sets the run-paths of a shipped game; its test builds a clean Debian root.
  patchelf debootstrap
)
# scripts/fuzz.sh builds with clang and links libFuzzer and the sanitizer runtimes from
# libclang-rt; llvm brings llvm-symbolizer for readable reports. Only `setup.sh --fuzz` adds them.
# scripts/build_windows.sh cross-compiles with MinGW-w64 (the posix threads variant) and builds
# the libraries from Debian's sources with their own build tools; the Windows tests run the host
# under Wine. Only `setup.sh --windows` adds them.
for arg in "$@"; do
  case "$arg" in
    --fuzz) packages+=(clang libclang-rt-14-dev llvm) ;;
    --windows) packages+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
                          mingw-w64-x86-64-dev meson ninja-build nasm zip unzip wine wine64) ;;
  esac
done

# Source entries for apt-get source, derived from this machine's own entries of its Debian
# release (one-line lists and deb822 files alike, whatever mirror they name; see debsrc.py).
deb_src_file=/etc/apt/sources.list.d/vex-deb-src.sources
add_deb_src() {
  local tmp
  tmp=$(mktemp)
  python3 "$root/scripts/debsrc.py" --skip "$(basename "$deb_src_file")" > "$tmp"
  if [ -s "$tmp" ]; then
    if ! cmp -s "$tmp" "$deb_src_file"; then
      $SUDO cp "$tmp" "$deb_src_file"
      $SUDO chmod 644 "$deb_src_file"
    fi
  elif [ -f "$deb_src_file" ]; then
    # The machine has source entries of its own now; ours would only repeat them.
    $SUDO rm -f "$deb_src_file"
  fi
  rm -f "$tmp"
}

export DEBIAN_FRONTEND=noninteractive
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ! command -v python3 >/dev/null; then missing+=(python3); fi
need_src=0
[ -f "$root/.deps/luabind/src/class.cpp" ] || need_src=1
derived=0
if [ ${#missing[@]} -gt 0 ] || [ $need_src -eq 1 ]; then
  # Derived before apt's first command, which also mends entries an earlier set-up left.
  if command -v python3 >/dev/null; then add_deb_src; derived=1; fi
  $SUDO apt-get update -q
fi
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [ $need_src -eq 1 ]; then
  if [ $derived -eq 0 ]; then  # python3 has only just been installed
    add_deb_src
    $SUDO apt-get update -q
  fi
  rm -rf "$root/.deps/luabind-fetch"
  mkdir -p "$root/.deps/luabind-fetch"
  (cd "$root/.deps/luabind-fetch" && apt-get source -q --download-only luabind \
     && dpkg-source --no-check -x ./*.dsc luabind >/dev/null)
  rm -rf "$root/.deps/luabind"
  mv "$root/.deps/luabind-fetch/luabind" "$root/.deps/luabind"
  rm -rf "$root/.deps/luabind-fetch"
fi
# The host looks for its font as data/Sansation_Regular.ttf; any scalable TrueType font works,
# and Debian's DejaVu Sans stands in for it.
if [ ! -f "$root/data/Sansation_Regular.ttf" ]; then
  cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$root/data/Sansation_Regular.ttf"
fi
echo "setup: done"
