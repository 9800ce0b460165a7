# The widget gallery: renders the kit's widgets bound to a real processor and
# checks regions of the image, off-screen and in a window under Xvfb.

add_library(kivq5r_gallery_scene STATIC
    ${CMAKE_CURRENT_LIST_DIR}/GalleryComponent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GalleryChecks.cpp)
target_link_libraries(kivq5r_gallery_scene PUBLIC kivq5r)
target_include_directories(kivq5r_gallery_scene PUBLIC
    $<TARGET_PROPERTY:kivq5r,INCLUDE_DIRECTORIES>
    ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(kivq5r_gallery_scene PUBLIC $<TARGET_PROPERTY:kivq5r,COMPILE_DEFINITIONS>)

add_executable(kivq5r_gallery ${CMAKE_CURRENT_LIST_DIR}/gallery_main.cpp)
target_link_libraries(kivq5r_gallery PRIVATE kivq5r_gallery_scene)

kiv_folder_tests(KIV_GALLERY_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR})
add_executable(kivq5r_gallery_tests ${KIV_GALLERY_TEST_SOURCES} ${CMAKE_CURRENT_LIST_DIR}/../TestMain.cpp)
target_link_libraries(kivq5r_gallery_tests PRIVATE kivq5r_gallery_scene GTest::gtest)
gtest_discover_tests(kivq5r_gallery_tests DISCOVERY_MODE PRE_TEST PROPERTIES LABELS gallery)

add_test(NAME gallery.offscreen_png
         COMMAND kivq5r_gallery --png ${CMAKE_CURRENT_BINARY_DIR}/gallery-offscreen.png)
set_tests_properties(gallery.offscreen_png PROPERTIES LABELS gallery)

if(KIV_WINDOW_TESTS)
    add_test(NAME gallery.window_png
             COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/window_test.sh $<TARGET_FILE:kivq5r_gallery>
                     ${CMAKE_CURRENT_BINARY_DIR}/gallery-window.png)
    set_tests_properties(gallery.window_png PROPERTIES LABELS gallery TIMEOUT 120)
endif()
