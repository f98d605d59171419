# The Windows part of scripts/package.sh (sourced by it, with its variables): the host as
# NAME.exe beside the DLLs it needs, and the players' README.

# Where the cross build keeps DLLs: the libraries it built, then the compiler's runtime.
windows_dll_dirs() {
  echo "${VEX_WIN_PREFIX:-$(dirname -- "$(dirname -- "$host")")/deps/prefix}/bin"
  dirname -- "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)"
  echo /usr/x86_64-w64-mingw32/lib
}
# The DLLs a PE file imports. The sound library is loaded when first called (a delay-load
# import, which MinGW's linker leaves out of the import tables objdump reads): it counts when the
# file names it.
windows_imports() {
  x86_64-w64-mingw32-objdump -p -- "$1" | sed -n 's/^[[:space:]]*DLL Name: \(.*\)$/\1/p' | tr -d '\r'
  if grep -qaF OpenAL32.dll -- "$1"; then echo OpenAL32.dll; fi
}
# DLLs every Windows has: the system's own, never shipped. The test is the name alone, as
# Windows' loader finds them in the system folder whatever lies beside the game.
windows_system_dll() {
  case "${1,,}" in
    kernel32.dll|user32.dll|gdi32.dll|advapi32.dll|shell32.dll|ole32.dll|oleaut32.dll|winmm.dll|\
    imm32.dll|version.dll|setupapi.dll|cfgmgr32.dll|hid.dll|ws2_32.dll|msvcrt.dll|opengl32.dll|glu32.dll|\
    dbghelp.dll|shlwapi.dll|comdlg32.dll|winspool.drv|dinput8.dll|xinput1_4.dll|dsound.dll|dxgi.dll|\
    d3d9.dll|d3d11.dll|dwmapi.dll|bcrypt.dll|ntdll.dll|avrt.dll|api-ms-win-*) return 0 ;;
  esac
  return 1
}

stage_windows_host() {
  local -a dirs queue
  local dll found dir
  mapfile -t dirs < <(windows_dll_dirs)
  declare -A seen=()
  queue=($(windows_imports "$host"))
  while [ ${#queue[@]} -gt 0 ]; do
    dll=${queue[0]}
    queue=("${queue[@]:1}")
    [ -z "${seen[${dll,,}]:-}" ] || continue
    seen[${dll,,}]=1
    windows_system_dll "$dll" && continue
    found=""
    for dir in "${dirs[@]}"; do
      if [ -f "$dir/$dll" ]; then found=$dir/$dll; break; fi
    done
    if [ -z "$found" ]; then
      # The sound library is loaded when first called: a build without it runs silent.
      [ "${dll,,}" = openal32.dll ] && continue
      fail "the host needs $dll, which is neither Windows' own nor in ${dirs[*]}"
    fi
    # Without their debugging information (Debian's libstdc++-6.dll carries 20 MB of it).
    x86_64-w64-mingw32-strip --strip-debug -o "$stage/$dll" -- "$found"
    chmod 644 "$stage/$dll"
    queue+=($(windows_imports "$found"))
  done
  # Debugging information goes; the symbol table stays, so that crash traces name functions.
  x86_64-w64-mingw32-strip --strip-debug -o "$stage/$name.exe" -- "$host"
  chmod 755 "$stage/$name.exe"
}

write_windows_readme() {
  # Windows' own editors want CRLF line ends.
  sed 's/$/\r/' > "$stage/README.txt" <<END
$name
$(printf '%s' "$name" | tr -c '\n' '=')

To play, double-click $name.exe in this folder. The folder can lie anywhere; nothing needs to
be installed. Started from a command prompt or a shortcut, the game must run in this folder
(cd into it first, or set the shortcut's "Start in" to it); arguments reach the game.

You need 64-bit Windows 7 or newer with OpenGL graphics. Everything else the game uses is in
this folder.

Settings the game keeps go to %APPDATA%\\$config\\ and saved games to
%LOCALAPPDATA%\\$config\\. Delete those folders to start afresh.

To uninstall, delete this folder and those two.

Made with VEX.
END
}
