# Layout benchmark: UpdateSize + SetPosition of a tree of 200 leaves in nested tables.
add_executable(layout_bench ${CMAKE_CURRENT_LIST_DIR}/layout_bench.cpp)
target_compile_options(layout_bench PRIVATE ${VEX_WARNINGS} ${VEX_PREFIX_MAP})
target_link_libraries(layout_bench PRIVATE vexlib)
