# Input benchmark: one input step per 16 ms frame, with no joystick and with four joysticks.
add_executable(input_bench ${CMAKE_CURRENT_LIST_DIR}/input_bench.cpp)
target_link_libraries(input_bench PRIVATE vex_flags)
target_link_libraries(input_bench PRIVATE vexlib)
