# Picture decoding beside SDL2_image on the same bytes, and texture upload. SDL2_image is only
# the bench's yardstick; the bench is left out where it is not installed.
pkg_check_modules(SDL2_IMAGE IMPORTED_TARGET SDL2_image)
if(SDL2_IMAGE_FOUND)
  add_executable(image_bench ${CMAKE_CURRENT_LIST_DIR}/image_bench.cpp)
  target_link_libraries(image_bench PRIVATE vex_flags)
  target_link_libraries(image_bench PRIVATE vexlib PkgConfig::SDL2_IMAGE)
endif()
