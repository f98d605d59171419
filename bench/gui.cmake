# GUI benchmark: per-frame cost of a screen of about 200 widgets beside an idle frame (needs an
# X display: run it under tests/e2e/with_xvfb.py from the source directory).
add_executable(gui_bench ${CMAKE_CURRENT_LIST_DIR}/gui_bench.cpp)
target_link_libraries(gui_bench PRIVATE vex_flags)
target_link_libraries(gui_bench PRIVATE vexlib)
