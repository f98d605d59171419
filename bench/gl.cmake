# gl table benchmark: the C floor program; bench/gl_bench.sh runs it against the host.
add_executable(gl_floor ${CMAKE_CURRENT_LIST_DIR}/gl_floor.c)
target_compile_options(gl_floor PRIVATE -O2)
target_link_libraries(gl_floor PRIVATE vex_flags PkgConfig::SDL2 PkgConfig::EPOXY)
