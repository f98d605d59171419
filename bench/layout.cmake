# Layout benchmark: UpdateSize + SetPosition of a tree of 200 leaves in nested tables.
add_executable(layout_bench ${CMAKE_CURRENT_LIST_DIR}/layout_bench.cpp)
target_link_libraries(layout_bench PRIVATE vex_flags)
target_link_libraries(layout_bench PRIVATE vexlib)
