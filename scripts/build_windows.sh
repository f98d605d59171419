#!/usr/bin/env bash
# Cross-compiles the host for 64-bit Windows with Debian's MinGW-w64 into build-windows/.
#   scripts/build_windows.sh [--deps-only] [cmake configure options]
# The libraries the host links are built first from their Debian source packages (apt-get
# source, nothing else is downloaded), each pinned to the version below, into
# build-windows/deps/prefix. A library is built again only when its version or its recipe in
# this file changes; otherwise the one built before is reused. luabind comes from .deps/ as in
# the Linux build. scripts/setup.sh --windows installs the toolchain this needs.
# VEX_WIN_BUILD=DIR builds elsewhere; VEX_WIN_JOBS sets the parallel jobs (default 2).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${VEX_WIN_BUILD:-$root/build-windows}
jobs=${VEX_WIN_JOBS:-2}
deps_only=0
if [ "${1:-}" = "--deps-only" ]; then deps_only=1; shift; fi

host=x86_64-w64-mingw32
deps=$out/deps
prefix=$deps/prefix
mkdir -p "$deps/src" "$deps/stamps" "$deps/logs" "$prefix/bin" "$prefix/lib/pkgconfig" "$prefix/include"
toolchain=$root/cmake/mingw-w64.cmake
export VEX_WIN_PREFIX=$prefix
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
export PKG_CONFIG_PATH=
export CC=$host-gcc-posix CXX=$host-g++-posix AR=$host-ar RANLIB=$host-ranlib
export STRIP=$host-strip RC=$host-windres WINDRES=$host-windres DLLTOOL=$host-dlltool
export CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib"
export CFLAGS="-O2" CXXFLAGS="-O2"

# Debian source package, pinned version, recipe function.
packages=(
  "zlib 1:1.2.13.dfsg-1 build_zlib"
  "libpng1.6 1.6.39-2+deb12u5 build_libpng"
  "libjpeg-turbo 1:2.1.5-2 build_jpeg"
  "freetype 2.12.1+dfsg-5+deb12u4 build_freetype"
  "libogg 1.3.5-3 build_ogg"
  "libvorbis 1.3.7-1 build_vorbis"
  "flac 1.4.2+ds-2 build_flac"
  "opus 1.3.1-3 build_opus"
  "libsndfile 1.2.0-1+deb12u1 build_sndfile"
  "libsdl2 2.26.5+dfsg-1 build_sdl2"
  "libepoxy 1.5.10-1 build_epoxy"
  "luajit 2.1.0~beta3+git20220320+dfsg-4.1+deb12u1 build_luajit"
  "openal-soft 1:1.24.2-1 build_openal"
)

# Sources the Debian 12 archive does not serve in full, fetched from the Debian archive's pool
# by apt's own downloader, which checks them against the SHA-256 of the release's signed source
# index. OpenAL Soft: Debian 12's 1.19.1 answers 404 for its tarballs; Debian 13's 1.24.2 (the
# release the sound backends the host relies on are the same in) is served.
declare -A pool_sources=(
  [openal-soft]="pool/main/o/openal-soft/openal-soft_1.24.2.orig.tar.gz 7efd383d70508587fbc146e4c508771a2235a5fc8ae05bf6fe721c20a348bd7c"
)
# The mirror apt itself fetches this package's sources from.
pool_mirror() {
  local uri
  uri=$(apt-get source --print-uris -q "$1" 2>/dev/null | grep -o "'[^']*/pool/" | head -n 1 | tr -d "'")
  echo "${uri%/pool/}"
}

log() { echo "build_windows: $*" >&2; }

# A CMake project configured for the cross toolchain, built and installed into the prefix.
cmake_dep() {
  local src=$1; shift
  cmake -S "$src" -B "$src/_build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=ON -DBUILD_TESTING=OFF "$@" &&
  cmake --build "$src/_build" -j"$jobs" &&
  cmake --install "$src/_build"
}
# An autotools project configured for the cross host.
configure_dep() {
  local src=$1; shift
  (cd "$src" && ./configure --host=$host --prefix="$prefix" --enable-shared --disable-static "$@" \
     && make -j"$jobs" && make install)
}

build_zlib() {
  # Debian's source leaves out zlib's win32/ folder (its makefile and resource file); the
  # library is a handful of C files, linked here into zlib1.dll exporting every function.
  (cd "$1" && $CC -O2 -shared -o zlib1.dll adler32.c compress.c crc32.c deflate.c gzclose.c gzlib.c \
     gzread.c gzwrite.c infback.c inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c \
     -Wl,--out-implib,libz.dll.a) &&
  cp "$1/zlib1.dll" "$prefix/bin/" && cp "$1/libz.dll.a" "$prefix/lib/" &&
  cp "$1/zlib.h" "$1/zconf.h" "$prefix/include/" &&
  printf 'prefix=%s\nlibdir=${prefix}/lib\nincludedir=${prefix}/include\nName: zlib\nDescription: zlib\nVersion: 1.2.13\nLibs: -L${libdir} -lz\nCflags: -I${includedir}\n' \
    "$prefix" > "$prefix/lib/pkgconfig/zlib.pc"
}
build_libpng() { cmake_dep "$1" -DPNG_STATIC=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DZLIB_ROOT="$prefix"; }
build_jpeg() { cmake_dep "$1" -DENABLE_STATIC=OFF -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON; }
build_freetype() {
  cmake_dep "$1" -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_BROTLI=ON \
    -DFT_REQUIRE_ZLIB=ON -DFT_REQUIRE_PNG=ON
}
# Its CMake build names the DLL libogg.dll but its import library ogg.dll; the configure
# script keeps the two together.
build_ogg() { configure_dep "$1"; }
build_vorbis() {
  # The CMake build links a .def file that MinGW's linker cannot read; the configure script does not.
  configure_dep "$1" --with-ogg="$prefix" --disable-docs --disable-examples --disable-oggtest
}
build_flac() {
  cmake_dep "$1" -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF \
    -DINSTALL_MANPAGES=OFF -DWITH_STACK_PROTECTOR=OFF
}
build_opus() {
  # Its configure turns on _FORTIFY_SOURCE, whose checked functions MinGW keeps in libssp.
  configure_dep "$1" --disable-doc --disable-extra-programs --disable-stack-protector CFLAGS="$CFLAGS -D_FORTIFY_SOURCE=0"
}
build_sndfile() {
  cmake_dep "$1" -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DENABLE_EXTERNAL_LIBS=ON \
    -DENABLE_MPEG=OFF -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF -DENABLE_PACKAGE_CONFIG=OFF
}
build_openal() {
  cmake_dep "$1" -DALSOFT_UTILS=OFF -DALSOFT_EXAMPLES=OFF -DALSOFT_TESTS=OFF -DALSOFT_NO_CONFIG_UTIL=ON \
    -DALSOFT_BACKEND_WAVE=ON -DALSOFT_REQUIRE_WINMM=ON
}
build_sdl2() { cmake_dep "$1" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=OFF; }
build_epoxy() {
  local cross=$1/_cross.txt
  cat > "$cross" <<EOF2
[binaries]
c = '$CC'
cpp = '$CXX'
ar = '$AR'
strip = '$STRIP'
windres = '$WINDRES'
pkgconfig = 'pkg-config'
[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
EOF2
  (cd "$1" && meson setup _build --cross-file "$cross" --prefix="$prefix" --libdir=lib --buildtype=release \
     -Ddocs=false -Dtests=false -Dglx=no -Degl=no -Dx11=false \
     && ninja -C _build -j"$jobs" && ninja -C _build install)
}
build_luajit() {
  make -C "$1" -j"$jobs" HOST_CC="gcc" CROSS=$host- TARGET_SYS=Windows BUILDMODE=dynamic \
    CC=gcc TARGET_STRIP=: amalg || return 1
  # The import library under the name the pkg-config file gives (CMake finds it by that name);
  # files keep their times, so that a rebuilt LuaJIT of the same headers recompiles nothing.
  cp -p "$1/src/lua51.dll" "$prefix/bin/"
  cp -p "$1/src/libluajit-5.1.dll.a" "$prefix/lib/liblua51.dll.a"
  rm -f "$prefix/lib/lua51.dll"
  mkdir -p "$prefix/include/luajit-2.1"
  for h in lua.h lualib.h lauxlib.h luaconf.h lua.hpp luajit.h; do cp -p "$1/src/$h" "$prefix/include/luajit-2.1/"; done
  printf 'prefix=%s\nlibdir=${prefix}/lib\nincludedir=${prefix}/include/luajit-2.1\nName: LuaJIT\nDescription: LuaJIT\nVersion: 2.1.0-beta3\nLibs: -L${libdir} -llua51\nCflags: -I${includedir}\n' \
    "$prefix" > "$prefix/lib/pkgconfig/luajit.pc"
}

# The recipe's text, so that changing how a library is built builds it again (and, through the
# chain of stamps below, every library built after it, which may link it).
recipe_hash() { declare -f "$1" cmake_dep configure_dep | sha256sum | cut -c1-16; }

# Downloads a source package once (kept in deps/archive) and unpacks it afresh for each build,
# so that a build never starts from a tree an earlier one changed. Where the archive serves the
# upstream tarball but not Debian's own part, the tarball alone is unpacked once its checksum
# matches the one the .dsc gives. Prints the source directory; fails when there is no source.
fetch() {
  local pkg=$1 ver=$2 upstream archive dir orig
  upstream=${ver#*:}
  archive=$deps/archive/$pkg-$upstream
  dir=$deps/src/$pkg-$upstream
  if [ -n "${pool_sources[$pkg]:-}" ]; then
    local file sum
    read -r file sum <<<"${pool_sources[$pkg]}"
    orig=$archive/$(basename "$file")
    if [ ! -f "$orig" ]; then
      local mirror
      mirror=${VEX_DEBIAN_MIRROR:-$(pool_mirror "$pkg")}
      [ -n "$mirror" ] || mirror=http://deb.debian.org/debian
      mkdir -p "$archive"
      /usr/lib/apt/apt-helper download-file "$mirror/$file" "$orig.part" "SHA256:$sum" >/dev/null 2>&1 || return 1
      mv "$orig.part" "$orig"
    fi
    echo "$sum  $orig" | sha256sum --quiet -c - >/dev/null 2>&1 || return 1
    rm -rf "$dir" && mkdir -p "$dir"
    tar -xf "$orig" -C "$dir" --strip-components=1 || return 1
    echo "$dir"
    return 0
  fi
  if [ ! -f "$archive/.complete" ]; then
    mkdir -p "$archive"
    if (cd "$archive" && apt-get source -q --download-only "$pkg=$ver" >/dev/null 2>&1); then
      touch "$archive/.complete"
    fi
  fi
  rm -rf "$dir"
  if [ -f "$archive/.complete" ]; then
    dpkg-source --no-check -x "$archive"/*.dsc "$dir" >/dev/null || return 1
  else
    orig=$(ls "$archive"/*.orig.tar.* 2>/dev/null | head -n 1)
    [ -n "$orig" ] || return 1
    grep -q "$(sha256sum "$orig" | cut -d' ' -f1)" "$archive"/*.dsc || return 1
    log "$pkg: the archive serves only the upstream tarball; building it without Debian's changes"
    mkdir -p "$dir"
    tar -xf "$orig" -C "$dir" --strip-components=1 || return 1
  fi
  echo "$dir"
}

start_all=$(date +%s)
built=0
missing=()
chain=""
for line in "${packages[@]}"; do
  read -r pkg ver recipe <<<"$line"
  stamp="$deps/stamps/$pkg"
  want="$ver $(recipe_hash "$recipe") $(printf '%s' "$chain" | sha256sum | cut -c1-16)"
  chain="$chain$want;"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then continue; fi
  start=$(date +%s)
  if ! src=$(fetch "$pkg" "$ver"); then
    missing+=("$pkg")
    log "$pkg $ver: no source from the archive; left out"
    continue
  fi
  log "building $pkg $ver"
  if ! ("$recipe" "$src") > "$deps/logs/$pkg.log" 2>&1; then
    tail -n 40 "$deps/logs/$pkg.log" >&2
    log "building $pkg failed; its whole log is $deps/logs/$pkg.log"
    exit 1
  fi
  echo "$want" > "$stamp"
  built=$((built + 1))
  log "built $pkg in $(( $(date +%s) - start )) s"
done
log "dependencies ready ($built built) in $(( $(date +%s) - start_all )) s"
if [ ${#missing[@]} -gt 0 ]; then
  log "left out for want of their source: ${missing[*]}"
fi

# The host links OpenAL32.dll through a delay-load library, made from the OpenAL 1.1 functions
# of the headers, and starts without sound where no OpenAL32.dll can be found, as on a machine
# whose sound driver fails. The DLL built above ships beside the host; without it (its source
# not to be had) the build goes on with Debian's own headers of the same API.
headers=$prefix/include/AL
if [ ! -f "$deps/stamps/openal-soft" ]; then
  mkdir -p "$headers"
  # Their own times kept, so that a run with nothing new rebuilds nothing that includes them.
  cp -p /usr/include/AL/al.h /usr/include/AL/alc.h /usr/include/AL/alext.h /usr/include/AL/efx.h "$headers/"
  log "OpenAL32.dll is not built: the host loads it when present and runs without sound otherwise"
fi
{ echo "LIBRARY OpenAL32.dll"; echo "EXPORTS"
  grep -ohE "(AL_APIENTRY|ALC_APIENTRY) +(al|alc)[A-Za-z0-9]+" "$headers/al.h" "$headers/alc.h" | awk '{print $2}' | sort -u
} > "$deps/openal32.def.new"
if ! cmp -s "$deps/openal32.def.new" "$deps/openal32.def" || [ ! -f "$prefix/lib/libopenal-delay.a" ]; then
  mv "$deps/openal32.def.new" "$deps/openal32.def"
  $host-dlltool --input-def "$deps/openal32.def" --dllname OpenAL32.dll --output-delaylib "$prefix/lib/libopenal-delay.a"
fi
rm -f "$deps/openal32.def.new"
printf 'prefix=%s\nlibdir=${prefix}/lib\nincludedir=${prefix}/include\nName: OpenAL\nDescription: OpenAL32.dll, loaded when first called\nVersion: 1.1\nLibs: -L${libdir} -lopenal-delay\nCflags: -I${includedir}\n' \
  "$prefix" > "$prefix/lib/pkgconfig/openal.pc"
# luabind and the host use Boost's header-only parts: Debian's headers serve every target.
ln -sfn /usr/include/boost "$prefix/include/boost"
[ $deps_only -eq 1 ] && exit 0

start=$(date +%s)
cmake -S "$root" -B "$out/host" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVEX_WIN_PREFIX="$prefix" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEX_BUILD_TESTS=OFF "$@" >/dev/null
cmake --build "$out/host" -j"$jobs" --target vex
log "host built in $(( $(date +%s) - start )) s: $out/host/vex.exe"
