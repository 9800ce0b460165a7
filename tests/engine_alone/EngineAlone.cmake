# The engine library linked alone into a program that plays a note: what it
# needs beyond JUCE's core and audio basics fails this build or this test.
# JUCE's two modules are the shared code's objects of them, as for the engine
# tests (tests/CMakeLists.txt).
add_executable(kivq5r_engine_alone ${CMAKE_CURRENT_LIST_DIR}/EngineAlone.cpp ${KIV_ENGINE_JUCE_OBJECTS})
target_link_libraries(kivq5r_engine_alone PRIVATE kiv_engine juce::juce_recommended_warning_flags
                      ZLIB::ZLIB Threads::Threads ${CMAKE_DL_LIBS} rt)
add_test(NAME engine.alone_plays_a_note COMMAND kivq5r_engine_alone)
set_tests_properties(engine.alone_plays_a_note PROPERTIES LABELS unit ${KIV_BUSY_TEST})
