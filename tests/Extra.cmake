include(${CMAKE_CURRENT_LIST_DIR}/gallery/Gallery.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/clap/ClapLoader.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/eq/EqWindow.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/browser/Browser.cmake)
