# Sound benchmark: cached plays, first load of an Ogg Vorbis effect, sound start-up.
add_executable(sound_bench ${CMAKE_CURRENT_LIST_DIR}/sound_bench.cpp)
target_link_libraries(sound_bench PRIVATE vex_flags)
target_link_libraries(sound_bench PRIVATE vexlib)
