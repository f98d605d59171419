# The Windows build (cross-compiled with cmake/mingw-w64.cmake by scripts/build_windows.sh).
# GL and GLU are the system's; there is no X server. The platform files of quarn/win32 and
# quarn/Brix/win32 take the place of the POSIX ones: each implements the same functions, so the
# rest of the engine and the library are the same files on both systems.
# The C99 printf family (%zu, %lld) as on Linux, not the system C runtime's own.
add_compile_definitions(__USE_MINGW_ANSI_STDIO=1)
# MinGW's GL/glu.h takes CALLBACK from <windows.h>, which the files that draw do not include
# (epoxy's header stands in for it); it is the same definition.
add_compile_definitions(CALLBACK=__stdcall)
# MinGW's compiler checks "printf" formats against the system C runtime's dialect (no %zu), while
# the host's formatters follow C99 as above; the Linux build checks every format.
add_compile_options(-Wno-format)
add_library(PkgConfig::X11 INTERFACE IMPORTED)
add_library(PkgConfig::GLU INTERFACE IMPORTED)
set_target_properties(PkgConfig::GLU PROPERTIES INTERFACE_LINK_LIBRARIES "glu32;opengl32")

# Called once the targets exist: swaps the files and adds the system libraries they call.
function(vex_use_windows_platform)
  set(pairs
    vex_platform "quarn/Brix/OsPosix.cpp" "quarn/Brix/win32/OsWin32.cpp"
    vex_engine "quarn/os.cpp" "quarn/win32/os.cpp"
    vex_engine "quarn/os_paths.cpp" "quarn/win32/os_paths.cpp"
    vex_engine "quarn/os_process.cpp" "quarn/win32/os_process.cpp"
    vex_engine "quarn/os_files.cpp" "quarn/win32/os_files.cpp"
    vex_engine "quarn/watch_inotify.cpp" "quarn/win32/watch.cpp"
    vex_engine "quarn/save_files.cpp" "quarn/win32/save_files.cpp"
    vex "quarn/main.cpp" "quarn/win32/main.cpp")
  while(pairs)
    list(POP_FRONT pairs target posix windows)
    get_target_property(srcs ${target} SOURCES)
    list(TRANSFORM srcs REPLACE "^${CMAKE_SOURCE_DIR}/" "")
    list(FIND srcs "${posix}" at)
    if(at LESS 0)
      message(FATAL_ERROR "${target} has no ${posix} to replace with ${windows}")
    endif()
    list(REMOVE_AT srcs ${at})
    list(APPEND srcs "${windows}")
    list(TRANSFORM srcs PREPEND "${CMAKE_SOURCE_DIR}/")
    set_property(TARGET ${target} PROPERTY SOURCES ${srcs})
  endwhile()
  target_include_directories(vex_platform PUBLIC "${CMAKE_SOURCE_DIR}/quarn/Brix/win32")
  target_link_libraries(vex_platform PUBLIC winmm shell32 ole32 uuid)
  target_link_libraries(vex_engine PUBLIC shell32 ole32 uuid)
  # A window program: no console appears beside the game.
  target_link_options(vex PRIVATE -mwindows)
endfunction()
