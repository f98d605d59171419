# Glyphs beyond ASCII added during play: 100 new glyphs in one frame, 1,000 CJK glyphs.
add_executable(text_glyph_bench ${CMAKE_CURRENT_LIST_DIR}/text_glyph_bench.cpp)
target_link_libraries(text_glyph_bench PRIVATE vex_flags)
target_link_libraries(text_glyph_bench PRIVATE vexlib)
