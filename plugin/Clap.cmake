# The CLAP module: our own adapter (source/platform/clap/module) around the
# shared code, producing KIV-Q5R.clap.

set(KIV_CLAP_MODULE_DIR ${PROJECT_SOURCE_DIR}/source/platform/clap/module)

add_library(kivq5r_clap MODULE
    ${KIV_CLAP_MODULE_DIR}/ClapEntry.cpp
    ${KIV_CLAP_MODULE_DIR}/ClapPluginAdapter.cpp
    ${KIV_CLAP_MODULE_DIR}/ClapParameterTable.cpp
    ${KIV_CLAP_MODULE_DIR}/ClapPlayHead.cpp
    ${KIV_CLAP_MODULE_DIR}/ClapMainLoop.cpp
    ${KIV_CLAP_MODULE_DIR}/ClapEditorWindow.cpp)

# Like JUCE's own wrapper targets: the shared code's include dirs, its public
# definitions through the link, and no format of JUCE's own switched on here.
target_include_directories(kivq5r_clap PRIVATE
    $<TARGET_PROPERTY:kivq5r,INCLUDE_DIRECTORIES>
    ${KIV_CLAP_MODULE_DIR})
target_compile_definitions(kivq5r_clap PRIVATE
    JucePlugin_Build_VST=0 JucePlugin_Build_VST3=0 JucePlugin_Build_AU=0 JucePlugin_Build_AUv3=0
    JucePlugin_Build_AAX=0 JucePlugin_Build_Standalone=0 JucePlugin_Build_Unity=0 JucePlugin_Build_LV2=0
    JucePlugin_Enable_ARA=0)
target_link_libraries(kivq5r_clap PRIVATE kivq5r)

target_link_options(kivq5r_clap PRIVATE -Wl,--no-undefined)
kiv_export_only(kivq5r_clap clap_entry)
set_target_properties(kivq5r_clap PROPERTIES
    PREFIX ""
    SUFFIX ".clap"
    OUTPUT_NAME "KIV-Q5R"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/kivq5r_artefacts/$<CONFIG>/CLAP
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN TRUE)

install(TARGETS kivq5r_clap LIBRARY DESTINATION ${KIV_CLAP_DIR})
