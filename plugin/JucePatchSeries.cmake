# The patch series (plugin/patches/series) and how it is applied: shared by the
# configure run (JucePatches.cmake, ReservedMpeInstrument.cmake) and by the
# check that applies it to a fresh copy (CheckJucePatches.cmake).

find_program(KIV_PATCH patch REQUIRED)

set(KIV_PATCH_DIR ${CMAKE_CURRENT_LIST_DIR}/patches)
file(STRINGS ${KIV_PATCH_DIR}/series kiv_series_names REGEX "^[^#]")
set(KIV_VST3_PATCHES)
set(KIV_VST2_PATCHES)
set(KIV_MPE_PATCHES)
foreach(kiv_name IN LISTS kiv_series_names)
    string(STRIP "${kiv_name}" kiv_name)
    if(kiv_name MATCHES "^juce_VST3_Wrapper-")
        list(APPEND KIV_VST3_PATCHES ${KIV_PATCH_DIR}/${kiv_name})
    elseif(kiv_name MATCHES "^juce_VST_Wrapper-")
        list(APPEND KIV_VST2_PATCHES ${KIV_PATCH_DIR}/${kiv_name})
    elseif(kiv_name MATCHES "^juce_MPEInstrument-")
        list(APPEND KIV_MPE_PATCHES ${KIV_PATCH_DIR}/${kiv_name})
    else()
        message(FATAL_ERROR "plugin/patches/series: no JUCE source known for ${kiv_name}")
    endif()
endforeach()

# Applies the patch files in order to the copied sources in `dir`. Each must
# apply exactly where it says: an offset or fuzz means JUCE's source is not
# the one the patch was made for, and a hunk could land in the wrong place.
function(kiv_apply_patches what dir)
    if(NOT IS_DIRECTORY ${dir})
        message(FATAL_ERROR "kiv_apply_patches: ${dir} is no folder of copied sources")
    endif()
    foreach(kiv_patch_item IN LISTS ARGN)
        execute_process(COMMAND ${KIV_PATCH} -p1 --binary --forward --fuzz=0 --no-backup-if-mismatch
                                -i ${kiv_patch_item}
                        WORKING_DIRECTORY ${dir}
                        RESULT_VARIABLE kiv_patch_result
                        OUTPUT_VARIABLE kiv_patch_output
                        ERROR_VARIABLE kiv_patch_output)
        if(NOT kiv_patch_result EQUAL 0 OR kiv_patch_output MATCHES "Hunk|offset|fuzz")
            message(FATAL_ERROR "${kiv_patch_item} does not apply exactly to JUCE's ${what}:\n"
                                "${kiv_patch_output}"
                                "plugin/patches/README.md says how to carry the series to another JUCE.")
        endif()
    endforeach()
endfunction()

# JUCE's MPEInstrument sources as the MPE patch takes them: line ends made
# plain and the class renamed (ReservedMPEInstrument), in `stage`.
function(kiv_copy_mpe_instrument juce_modules_dir stage)
    file(MAKE_DIRECTORY ${stage})
    foreach(kiv_mpe_ext h cpp)
        file(READ ${juce_modules_dir}/juce_audio_basics/mpe/juce_MPEInstrument.${kiv_mpe_ext} kiv_mpe_text)
        string(REPLACE "\r\n" "\n" kiv_mpe_text "${kiv_mpe_text}")
        string(REPLACE "MPEInstrument" "ReservedMPEInstrument" kiv_mpe_text "${kiv_mpe_text}")
        file(WRITE ${stage}/juce_ReservedMPEInstrument.${kiv_mpe_ext} "${kiv_mpe_text}")
    endforeach()
endfunction()
