# The VST3 and VST2 modules are built from copies of JUCE's two wrapper
# sources with the patch series applied (plugin/patches/series), in the build
# tree. plugin/patches/README.md says what each patch mends, which test pins
# it, and how to carry the series to a newer JUCE; the logic the patches call
# lives in source/platform/jucewrapper.

include(${CMAKE_CURRENT_LIST_DIR}/JucePatchSeries.cmake)

# The copies are patched afresh in a stage on every configure run and then put
# in `dir` file by file, each only when its bytes changed, so that a configure
# run that changed nothing (run-tests.sh adding the tests to setup.sh's tree)
# compiles and links nothing again.
function(kiv_publish_patched stage dir)
    foreach(relative IN LISTS ARGN)
        get_filename_component(parent ${dir}/${relative} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        file(COPY_FILE ${stage}/${relative} ${dir}/${relative} ONLY_IF_DIFFERENT)
    endforeach()
endfunction()

get_target_property(kiv_vst3_client_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(FILTER kiv_vst3_client_sources INCLUDE REGEX "juce_audio_plugin_client_VST3\\.cpp$")
list(GET kiv_vst3_client_sources 0 kiv_vst3_entry_source)
get_filename_component(kiv_client_dir "${kiv_vst3_entry_source}" DIRECTORY)

set(kiv_patched_dir ${CMAKE_BINARY_DIR}/juce_patched/juce_audio_plugin_client)
set(kiv_patch_stage ${CMAKE_BINARY_DIR}/juce_patch_stage/juce_audio_plugin_client)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KIV_PATCH_DIR}/series
             ${KIV_VST3_PATCHES} ${KIV_VST2_PATCHES}
             ${kiv_client_dir}/VST3/juce_VST3_Wrapper.cpp ${kiv_client_dir}/VST/juce_VST_Wrapper.cpp)

file(REMOVE_RECURSE ${kiv_patch_stage})
file(MAKE_DIRECTORY ${kiv_patch_stage}/VST3)
file(COPY ${kiv_vst3_entry_source} DESTINATION ${kiv_patch_stage})
file(COPY ${kiv_client_dir}/VST3/juce_VST3_Wrapper.cpp DESTINATION ${kiv_patch_stage}/VST3)
kiv_apply_patches("VST3 wrapper" ${kiv_patch_stage} ${KIV_VST3_PATCHES})
kiv_publish_patched(${kiv_patch_stage} ${kiv_patched_dir} juce_audio_plugin_client_VST3.cpp VST3/juce_VST3_Wrapper.cpp)
# The wrapper includes its siblings by relative path.
file(CREATE_LINK ${kiv_client_dir}/utility ${kiv_patched_dir}/utility SYMBOLIC)

get_target_property(kiv_all_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(TRANSFORM kiv_all_sources REPLACE "^.*juce_audio_plugin_client_VST3\\.cpp$"
     "${kiv_patched_dir}/juce_audio_plugin_client_VST3.cpp")
set_target_properties(juce_audio_plugin_client_VST3 PROPERTIES INTERFACE_SOURCES "${kiv_all_sources}")

# The VST2 wrapper, the same way.
get_target_property(kiv_vst2_client_sources juce_audio_plugin_client_VST INTERFACE_SOURCES)
list(FILTER kiv_vst2_client_sources INCLUDE REGEX "juce_audio_plugin_client_VST2\\.cpp$")
list(GET kiv_vst2_client_sources 0 kiv_vst2_entry_source)

file(MAKE_DIRECTORY ${kiv_patch_stage}/VST)
file(COPY ${kiv_vst2_entry_source} DESTINATION ${kiv_patch_stage})
file(COPY ${kiv_client_dir}/VST/juce_VST_Wrapper.cpp DESTINATION ${kiv_patch_stage}/VST)
kiv_apply_patches("VST2 wrapper" ${kiv_patch_stage} ${KIV_VST2_PATCHES})
kiv_publish_patched(${kiv_patch_stage} ${kiv_patched_dir} juce_audio_plugin_client_VST2.cpp VST/juce_VST_Wrapper.cpp)

get_target_property(kiv_all_vst2_sources juce_audio_plugin_client_VST INTERFACE_SOURCES)
list(TRANSFORM kiv_all_vst2_sources REPLACE "^.*juce_audio_plugin_client_VST2\\.cpp$"
     "${kiv_patched_dir}/juce_audio_plugin_client_VST2.cpp")
set_target_properties(juce_audio_plugin_client_VST PROPERTIES INTERFACE_SOURCES "${kiv_all_vst2_sources}")

# The VST2 version in the form JUCE gives every plug-in built on it and hosts
# read, one byte a part (0x010203 for 1.2.3); the *-version patch reports it
# in the effect record and from the vendor-version call alike (JUCE turns it
# into decimal digits there for a major of 0 or above 100). Decimal digits
# ran into each other past 9, and hosts that read this form took 1000 for
# 0.3.232.
foreach(kiv_part MAJOR MINOR PATCH)
    if(PROJECT_VERSION_${kiv_part} GREATER 255)
        message(FATAL_ERROR "The VST2 version has one byte per part; ${PROJECT_VERSION} does not fit")
    endif()
endforeach()
math(EXPR kiv_vst2_version "(${PROJECT_VERSION_MAJOR} << 16) | (${PROJECT_VERSION_MINOR} << 8) | ${PROJECT_VERSION_PATCH}"
     OUTPUT_FORMAT HEXADECIMAL)
target_compile_definitions(kivq5r_VST PRIVATE KIV_VST2_VERSION=${kiv_vst2_version})
