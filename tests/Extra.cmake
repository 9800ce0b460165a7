include(${CMAKE_CURRENT_LIST_DIR}/gallery/Gallery.cmake)
