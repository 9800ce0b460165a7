# The engine library linked alone into a program that plays a note: what it
# needs beyond JUCE's core and audio basics fails this build or this test.
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
get_target_property(kiv_engine_juce kiv_engine KIV_JUCE_DIR)
add_executable(kivq5r_engine_alone
    ${CMAKE_CURRENT_LIST_DIR}/EngineAlone.cpp
    ${kiv_engine_juce}/juce_core/juce_core.cpp
    ${kiv_engine_juce}/juce_audio_basics/juce_audio_basics.cpp
    ${KIV_DIRECTORY_ENTRIES_SOURCE} ${KIV_UTF8_NAME_SOURCE})
set_source_files_properties(${kiv_engine_juce}/juce_core/juce_core.cpp
                            ${kiv_engine_juce}/juce_audio_basics/juce_audio_basics.cpp PROPERTIES COMPILE_OPTIONS -w)
target_link_libraries(kivq5r_engine_alone PRIVATE kiv_engine juce::juce_recommended_warning_flags
                      ZLIB::ZLIB Threads::Threads ${CMAKE_DL_LIBS} rt)
add_test(NAME engine.alone_plays_a_note COMMAND kivq5r_engine_alone)
set_tests_properties(engine.alone_plays_a_note PROPERTIES LABELS unit ${KIV_BUSY_TEST})
