# The editor harness: the built VST3/VST2 modules' editors opened in a real
# window under Xvfb, driven with XTest events, read through a small probe that
# only the modules' test variants carry.

find_package(X11 REQUIRED)
if(NOT X11_XTest_FOUND)
    message(FATAL_ERROR "libXtst is missing (Debian: libxtst-dev)")
endif()

# The probe, compiled once as the shared code is, for both test variants.
add_library(kivq5r_editor_probe OBJECT ${CMAKE_CURRENT_LIST_DIR}/EditorProbe.cpp)
target_include_directories(kivq5r_editor_probe PRIVATE $<TARGET_PROPERTY:kivq5r,INCLUDE_DIRECTORIES>)
target_compile_definitions(kivq5r_editor_probe PRIVATE $<TARGET_PROPERTY:kivq5r,COMPILE_DEFINITIONS>)
target_link_libraries(kivq5r_editor_probe PRIVATE juce::juce_recommended_config_flags juce::juce_recommended_warning_flags)

# A test variant of a release module: the module's own objects (its format
# wrapper) and the probe, linked against the same shared code into a folder of
# its own, so that what installs stays free of test code.
function(kiv_add_probe_module release folder)
    set(variant ${release}_probe)
    # The directory-entries object comes with the shared code, as it does to
    # the release module (whose own objects leave it out).
    add_library(${variant} MODULE
        $<TARGET_OBJECTS:${release}>
        $<TARGET_OBJECTS:kivq5r_editor_probe>)
    target_link_libraries(${variant} PRIVATE kivq5r)
    # Linked as the release module is, but for what it exports.
    target_link_options(${variant} PRIVATE $<FILTER:$<TARGET_PROPERTY:${release},LINK_OPTIONS>,EXCLUDE,version-script>)
    get_target_property(exports ${release} KIV_EXPORTS)
    kiv_export_only(${variant} ${exports} kivq5r_editor_probe kivq5r_editor_watch_focus kivq5r_editor_timers_running
                   kivq5r_editor_count)
    get_target_property(output_name ${release} OUTPUT_NAME)
    set_target_properties(${variant} PROPERTIES
        PREFIX ""
        OUTPUT_NAME "${output_name}"
        LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/plugin/kivq5r_artefacts/$<CONFIG>/Probe/${folder})
endfunction()

kiv_add_probe_module(kivq5r_VST3 VST3/KIV-Q5R.vst3/Contents/x86_64-linux)
kiv_add_probe_module(kivq5r_VST VST)

# A JUCE console program with the harness compiled in.
function(kiv_add_editor_program name)
    juce_add_console_app(${name} PRODUCT_NAME "${name}")
    target_sources(${name} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/EditorHarness.cpp ${ARGN})
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR} ${PROJECT_SOURCE_DIR}/plugin/vst2sdk)
    target_compile_definitions(${name} PRIVATE
        KIV_VST3_BINARY="$<TARGET_FILE:kivq5r_VST3_probe>"
        KIV_VST2_PATH="$<TARGET_FILE:kivq5r_VST_probe>"
        KIV_SCREENSHOT_DIR="${CMAKE_CURRENT_BINARY_DIR}/screenshots")
    target_link_libraries(${name} PRIVATE
        kivq5r_juce_host
        X11::X11 X11::Xtst ${CMAKE_DL_LIBS})
    add_dependencies(${name} kivq5r_VST3_probe kivq5r_VST_probe)
endfunction()

kiv_add_editor_program(kivq5r_editor_shot ${CMAKE_CURRENT_LIST_DIR}/editor_shot.cpp)
# Not a test: prints what idle editors cost, shown, hidden and closed.
kiv_add_editor_program(kivq5r_editor_idle_bench ${CMAKE_CURRENT_LIST_DIR}/editor_idle_bench.cpp)

if(NOT KIV_WINDOW_TESTS)
    return()
endif()

kiv_folder_tests(KIV_EDITOR_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR})
kiv_add_editor_program(kivq5r_editor_tests ${KIV_EDITOR_TEST_SOURCES} ${CMAKE_CURRENT_LIST_DIR}/EditorTestMain.cpp)
target_link_libraries(kivq5r_editor_tests PRIVATE GTest::gtest)
target_compile_definitions(kivq5r_editor_tests PRIVATE KIV_TEST_DATA_DIR="${CMAKE_CURRENT_LIST_DIR}/../data")
# Every test process (and the listing) runs on its own Xvfb display.
set_target_properties(kivq5r_editor_tests PROPERTIES
    CROSSCOMPILING_EMULATOR "sh;${CMAKE_CURRENT_LIST_DIR}/run_with_x.sh")
gtest_discover_tests(kivq5r_editor_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                     PROPERTIES LABELS "editor;gui" TIMEOUT 300)
# ctest runs each test in a process of its own; a host loads instance after
# instance into one. The toolbar tests (which leave presets, settings and
# planted folders behind) also run one after another in one process.
add_test(NAME editor.toolbar_one_process
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/run_with_x.sh $<TARGET_FILE:kivq5r_editor_tests>
                 --gtest_filter=ToolbarEditor*)
set_tests_properties(editor.toolbar_one_process PROPERTIES LABELS "editor;gui" TIMEOUT 600)
kiv_long_test(editor.toolbar_one_process 120)

add_test(NAME editor.shot_png
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/run_with_x.sh $<TARGET_FILE:kivq5r_editor_shot>
                 ${CMAKE_CURRENT_BINARY_DIR}/editor-shot.png)
set_tests_properties(editor.shot_png PROPERTIES LABELS "editor;gui" TIMEOUT 300)

# Two editors of one module opened and closed in either order, with the test
# and the harness under AddressSanitizer (the modules and the shared JUCE
# library stay as built: every allocation goes through ASan's allocator, so a
# double free or a free of a foreign block by either side is caught).
if(NOT KIV_SANITIZE)
    kiv_add_editor_program(kivq5r_editor_tests_asan
        ${CMAKE_CURRENT_LIST_DIR}/EditorTests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/EditorTestMain.cpp)
    target_link_libraries(kivq5r_editor_tests_asan PRIVATE GTest::gtest)
    kiv_use_sanitizer(kivq5r_editor_tests_asan address)
    add_test(NAME editor.two_windows_asan
             COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/run_with_x.sh $<TARGET_FILE:kivq5r_editor_tests_asan>
                     --gtest_filter=EditorTwoWindows.*)
    set_tests_properties(editor.two_windows_asan PROPERTIES LABELS "editor;gui;asan" TIMEOUT 300
                         ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp")
    kiv_long_test(editor.two_windows_asan 15)
endif()

# The audio thread counted while the editor runs: a program of its own, as the
# watch replaces malloc and friends for the whole program.
kiv_folder_tests(KIV_EDITOR_AUDIO_THREAD_SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio_thread)
kiv_add_editor_program(kivq5r_editor_audio_thread_tests ${KIV_EDITOR_AUDIO_THREAD_SOURCES}
    ${CMAKE_CURRENT_LIST_DIR}/EditorTestMain.cpp)
kiv_watch_audio_thread(kivq5r_editor_audio_thread_tests)
target_include_directories(kivq5r_editor_audio_thread_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(kivq5r_editor_audio_thread_tests PRIVATE GTest::gtest)
set_target_properties(kivq5r_editor_audio_thread_tests PROPERTIES
    CROSSCOMPILING_EMULATOR "sh;${CMAKE_CURRENT_LIST_DIR}/run_with_x.sh")
gtest_discover_tests(kivq5r_editor_audio_thread_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                     PROPERTIES LABELS "editor;gui;host" TIMEOUT 300)
