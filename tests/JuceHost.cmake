# JUCE's modules compiled once for every program that loads the built modules
# as a host does (host and editor tests, the editor harness, the benches): the
# plug-in's switches, with hosting of VST3 and VST2 on. A JUCE module target
# compiles its sources into whatever links it, so these programs link this
# library instead of the modules.
add_library(kivq5r_juce_host STATIC)
# JUCE's directory iterator in these programs reads only names that are valid
# UTF-8, as in the modules (source/platform/readdir/DirectoryEntries.h).
target_sources(kivq5r_juce_host PRIVATE ${KIV_UTF8_NAME_SOURCE} INTERFACE ${KIV_DIRECTORY_ENTRIES_SOURCE})
target_include_directories(kivq5r_juce_host PUBLIC ${PROJECT_SOURCE_DIR}/source)
target_link_libraries(kivq5r_juce_host
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce_vst2_sdk
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
    PUBLIC
        juce::juce_recommended_config_flags)
target_compile_definitions(kivq5r_juce_host
    PRIVATE
        ${KIV_JUCE_CONFIG}
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_VST=1
        JUCE_STANDALONE_APPLICATION=1
    # What the modules were compiled with (their availability flags as well),
    # so that every program sees JUCE's classes as the library built them.
    INTERFACE
        $<TARGET_PROPERTY:kivq5r_juce_host,COMPILE_DEFINITIONS>)
target_include_directories(kivq5r_juce_host INTERFACE
    $<TARGET_PROPERTY:kivq5r_juce_host,INCLUDE_DIRECTORIES>)
set_target_properties(kivq5r_juce_host PROPERTIES
    # JUCE's headers stay system headers for the programs.
    SYSTEM TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN TRUE)
