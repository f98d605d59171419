# Sound benchmark: cached plays, first load of an Ogg Vorbis effect, sound start-up.
add_executable(sound_bench ${CMAKE_CURRENT_LIST_DIR}/sound_bench.cpp)
target_compile_options(sound_bench PRIVATE ${VEX_WARNINGS} ${VEX_PREFIX_MAP})
target_link_libraries(sound_bench PRIVATE vexlib)
