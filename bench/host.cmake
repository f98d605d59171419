enable_language(C)
add_executable(vex_floor "${CMAKE_CURRENT_LIST_DIR}/floor.c")
target_link_libraries(vex_floor PRIVATE vex_flags)
target_link_libraries(vex_floor PRIVATE PkgConfig::SDL2 PkgConfig::EPOXY GL)
