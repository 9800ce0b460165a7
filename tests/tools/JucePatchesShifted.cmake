# The patch check against a JUCE whose sources each start one line later than
# the series was made for: every patch then needs an offset, which the check
# must refuse (see plugin/CheckJucePatches.cmake).
#   cmake -DJUCE_MODULES_DIR=... -DWORK_DIR=... -P JucePatchesShifted.cmake
set(kiv_shifted ${WORK_DIR}/shifted_juce)
file(REMOVE_RECURSE ${kiv_shifted})
foreach(kiv_source juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp
                   juce_audio_plugin_client/VST/juce_VST_Wrapper.cpp
                   juce_audio_basics/mpe/juce_MPEInstrument.h
                   juce_audio_basics/mpe/juce_MPEInstrument.cpp)
    # Byte for byte: CMake's file(READ) and file(WRITE) keep no carriage returns.
    get_filename_component(kiv_parent ${kiv_shifted}/${kiv_source} DIRECTORY)
    file(MAKE_DIRECTORY ${kiv_parent})
    execute_process(COMMAND sh -c "printf '// one line more\\r\\n'; cat \"$0\"" ${JUCE_MODULES_DIR}/${kiv_source}
                    OUTPUT_FILE ${kiv_shifted}/${kiv_source} COMMAND_ERROR_IS_FATAL ANY)
endforeach()

set(JUCE_MODULES_DIR ${kiv_shifted})
set(WORK_DIR ${WORK_DIR}/applied)
include(${CMAKE_CURRENT_LIST_DIR}/../../plugin/CheckJucePatches.cmake)
