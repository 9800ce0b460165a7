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

if(KIV_WINDOW_TESTS)
    add_test(NAME browser.window_png
             COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/../gallery/window_test.sh $<TARGET_FILE:kivq5r_browser_shot>
                     ${CMAKE_CURRENT_BINARY_DIR}/browser-window.png)
    set_tests_properties(browser.window_png PROPERTIES LABELS browser TIMEOUT 300)
endif()

# The browser inside the editor of the built module, through the editor
# harness, over the factory bank installed at the module's first start. The
# harness's functions are defined later in this directory, hence the deferral.
function(kiv_add_browser_editor_tests)
    if(NOT KIV_WINDOW_TESTS)
        return()
    endif()
    kiv_folder_tests(KIV_BROWSER_TEST_SOURCES ${PROJECT_SOURCE_DIR}/tests/browser)
    kiv_add_editor_program(kivq5r_browser_editor_tests ${KIV_BROWSER_TEST_SOURCES}
        ${PROJECT_SOURCE_DIR}/tests/browser/BrowserEditorTestMain.cpp)
    target_link_libraries(kivq5r_browser_editor_tests PRIVATE GTest::gtest)
    set_target_properties(kivq5r_browser_editor_tests PROPERTIES
        CROSSCOMPILING_EMULATOR "sh;${PROJECT_SOURCE_DIR}/tests/editor/run_with_x.sh")
    gtest_discover_tests(kivq5r_browser_editor_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                         PROPERTIES LABELS "browser;editor;gui" TIMEOUT 300)
    # Both in one process as well, one after the other, as a host loads instances.
    add_test(NAME browser.editor_one_process
             COMMAND sh ${PROJECT_SOURCE_DIR}/tests/editor/run_with_x.sh $<TARGET_FILE:kivq5r_browser_editor_tests>)
    set_tests_properties(browser.editor_one_process PROPERTIES LABELS "browser;editor;gui" TIMEOUT 300)
    kiv_long_test(browser.editor_one_process 50)
endfunction()
cmake_language(DEFER CALL kiv_add_browser_editor_tests)
