# The CLAP loader: a small host of our own that dlopens the built .clap.
if(TARGET kivq5r_clap)
    find_package(X11 REQUIRED)
    kiv_folder_tests(KIV_CLAP_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR})
    list(APPEND KIV_CLAP_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/main.cpp)

    function(kiv_add_clap_loader name)
        add_executable(${name} ${KIV_CLAP_TEST_SOURCES})
        target_include_directories(${name} PRIVATE
            ${PROJECT_SOURCE_DIR}/source
            ${CMAKE_CURRENT_LIST_DIR})
        target_compile_definitions(${name} PRIVATE KIV_CLAP_PATH="$<TARGET_FILE:kivq5r_clap>")
        target_link_libraries(${name} PRIVATE GTest::gtest X11::X11 ${CMAKE_DL_LIBS})
        add_dependencies(${name} kivq5r_clap)
    endfunction()

    kiv_add_clap_loader(kivq5r_clap_tests)
    kiv_watch_audio_thread(kivq5r_clap_tests)
    # The hostile-host test counts the threads the module starts.
    target_link_options(kivq5r_clap_tests PRIVATE "LINKER:--export-dynamic-symbol=pthread_create")
    target_include_directories(kivq5r_clap_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
    target_compile_definitions(kivq5r_clap_tests PRIVATE KIV_WATCH_AUDIO_THREAD=1)
    gtest_discover_tests(kivq5r_clap_tests DISCOVERY_MODE PRE_TEST PROPERTIES LABELS clap ${KIV_BUSY_TEST})

    # The editor tests run under their own X server.
    if(KIV_WINDOW_TESTS)
        add_test(NAME ClapEditorUnderXvfb
                 COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/../with_xvfb.sh
                         $<TARGET_FILE:kivq5r_clap_tests> --gtest_filter=*ClapEditor.*)
        set_tests_properties(ClapEditorUnderXvfb PROPERTIES LABELS "clap;gui" TIMEOUT 600)
        add_test(NAME ClapAudioThreadWithEditorUnderXvfb
                 COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/../with_xvfb.sh
                         $<TARGET_FILE:kivq5r_clap_tests> --gtest_filter=ClapAudioThread.EditorOpenWhileTheHostAutomates)
        set_tests_properties(ClapAudioThreadWithEditorUnderXvfb PROPERTIES LABELS "clap;gui" TIMEOUT 600)
    endif()

    # The same loader under AddressSanitizer: the module stays uninstrumented
    # (no second JUCE build), but every allocation it makes goes through
    # ASan's allocator, and the loader's reads of what the module hands out
    # are checked.
    if(NOT KIV_SANITIZE)
        kiv_add_clap_loader(kivq5r_clap_tests_asan)
        kiv_use_sanitizer(kivq5r_clap_tests_asan address)
        add_test(NAME ClapLoaderUnderAsan COMMAND kivq5r_clap_tests_asan)
        # System libraries the module opens (ALSA's configuration cache) keep
        # their allocations until exit, so leak reports would be theirs.
        set_tests_properties(ClapLoaderUnderAsan PROPERTIES LABELS "clap;asan" ${KIV_BUSY_TEST}
                             ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
        kiv_long_test(ClapLoaderUnderAsan 30)
    endif()
endif()
