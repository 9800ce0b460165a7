# The EQ panel on its own: scenes loaded from presets, rendered off-screen and
# in a window under Xvfb, checked by region.

add_executable(kivq5r_eq_window ${CMAKE_CURRENT_LIST_DIR}/eq_window_main.cpp)
target_link_libraries(kivq5r_eq_window PRIVATE kivq5r)
target_include_directories(kivq5r_eq_window PRIVATE
    $<TARGET_PROPERTY:kivq5r,INCLUDE_DIRECTORIES>
    ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(kivq5r_eq_window PRIVATE $<TARGET_PROPERTY:kivq5r,COMPILE_DEFINITIONS>)

add_test(NAME eq.offscreen_png
         COMMAND kivq5r_eq_window --png ${CMAKE_CURRENT_BINARY_DIR}/eq-offscreen.png)
set_tests_properties(eq.offscreen_png PROPERTIES LABELS gallery)

if(KIV_WINDOW_TESTS)
    add_test(NAME eq.window_png
             COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/../gallery/window_test.sh $<TARGET_FILE:kivq5r_eq_window>
                     ${CMAKE_CURRENT_BINARY_DIR}/eq-window.png)
    set_tests_properties(eq.window_png PROPERTIES LABELS gallery TIMEOUT 180)
endif()
