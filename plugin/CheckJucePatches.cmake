# Applies the whole patch series to fresh copies of JUCE's sources in WORK_DIR,
# as the configure run does, and fails if any patch needs an offset or fuzz.
#   cmake -DJUCE_MODULES_DIR=/usr/share/juce/modules -DWORK_DIR=/tmp/juce_patch_check -P CheckJucePatches.cmake
include(${CMAKE_CURRENT_LIST_DIR}/JucePatchSeries.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
set(kiv_client_dir ${JUCE_MODULES_DIR}/juce_audio_plugin_client)
file(MAKE_DIRECTORY ${WORK_DIR}/client/VST3 ${WORK_DIR}/client/VST)
file(COPY ${kiv_client_dir}/VST3/juce_VST3_Wrapper.cpp DESTINATION ${WORK_DIR}/client/VST3)
file(COPY ${kiv_client_dir}/VST/juce_VST_Wrapper.cpp DESTINATION ${WORK_DIR}/client/VST)
kiv_apply_patches("VST3 wrapper" ${WORK_DIR}/client ${KIV_VST3_PATCHES})
kiv_apply_patches("VST2 wrapper" ${WORK_DIR}/client ${KIV_VST2_PATCHES})
kiv_copy_mpe_instrument(${JUCE_MODULES_DIR} ${WORK_DIR}/mpe)
kiv_apply_patches("MPE instrument" ${WORK_DIR}/mpe ${KIV_MPE_PATCHES})

list(LENGTH KIV_VST3_PATCHES kiv_n3)
list(LENGTH KIV_VST2_PATCHES kiv_n2)
list(LENGTH KIV_MPE_PATCHES kiv_nm)
message(STATUS "${kiv_n3} VST3, ${kiv_n2} VST2 and ${kiv_nm} MPE patches apply exactly to ${JUCE_MODULES_DIR}")
