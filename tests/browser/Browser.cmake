# The preset browser on its own over the factory bank: a PNG with region
# checks, off-screen and in a window under Xvfb.

add_executable(kivq5r_browser_shot ${CMAKE_CURRENT_LIST_DIR}/browser_main.cpp)
target_link_libraries(kivq5r_browser_shot PRIVATE kivq5r)
target_include_directories(kivq5r_browser_shot PRIVATE $<TARGET_PROPERTY:kivq5r,INCLUDE_DIRECTORIES>)
target_compile_definitions(kivq5r_browser_shot PRIVATE $<TARGET_PROPERTY:kivq5r,COMPILE_DEFINITIONS>)

foreach(zoom 1.0 0.6)
    add_test(NAME browser.offscreen_png_${zoom}
             COMMAND kivq5r_browser_shot --png ${CMAKE_CURRENT_BINARY_DIR}/browser-offscreen-${zoom}.png --zoom ${zoom})
    set_tests_properties(browser.offscreen_png_${zoom} PROPERTIES LABELS browser TIMEOUT 300)
endforeach()

if(KIV_XVFB AND KIV_EVILWM AND KIV_IMPORT)
    add_test(NAME browser.window_png
             COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/../gallery/window_test.sh $<TARGET_FILE:kivq5r_browser_shot>
                     ${CMAKE_CURRENT_BINARY_DIR}/browser-window.png)
    set_tests_properties(browser.window_png PROPERTIES LABELS browser TIMEOUT 300)
endif()
