# JUCE 7.0.5's MPEInstrument keeps its notes in an array that grows as notes
# start and shrinks as they end: about two reallocations a note, on the audio
# thread when it dispatches MPE. The audio thread's instrument is built from a
# copy of JUCE's source with the class renamed (juce::ReservedMPEInstrument,
# which takes JUCE's own MPEInstrument::Listener) and
# plugin/patches/juce_MPEInstrument-reserved-notes.patch applied, in the build
# tree: its note list holds room for every note it can track from the start
# and keeps it.

set(kiv_mpe_source_dir ${JUCE_MODULES_DIR}/juce_audio_basics/mpe)
set(kiv_mpe_dir ${CMAKE_BINARY_DIR}/juce_patched/reserved_mpe)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KIV_MPE_PATCHES}
             ${kiv_mpe_source_dir}/juce_MPEInstrument.h ${kiv_mpe_source_dir}/juce_MPEInstrument.cpp)

set(kiv_mpe_stage ${CMAKE_BINARY_DIR}/juce_patch_stage/reserved_mpe)
file(REMOVE_RECURSE ${kiv_mpe_stage})
kiv_copy_mpe_instrument(${JUCE_MODULES_DIR} ${kiv_mpe_stage})
kiv_apply_patches("MPE instrument" ${kiv_mpe_stage} ${KIV_MPE_PATCHES})

# The copy is compiled with the module it comes from in scope.
file(WRITE ${kiv_mpe_stage}/ReservedMpeInstrument.cpp
     "#include <juce_audio_basics/juce_audio_basics.h>\n#include \"ReservedMpeInstrument.h\"\n#include \"juce_ReservedMPEInstrument.cpp\"\n")
file(WRITE ${kiv_mpe_stage}/ReservedMpeInstrument.h
     "#pragma once\n#include <juce_audio_basics/juce_audio_basics.h>\n#include \"juce_ReservedMPEInstrument.h\"\n")
kiv_publish_patched(${kiv_mpe_stage} ${kiv_mpe_dir} juce_ReservedMPEInstrument.h juce_ReservedMPEInstrument.cpp
                    ReservedMpeInstrument.cpp ReservedMpeInstrument.h)

target_sources(kivq5r PRIVATE ${kiv_mpe_dir}/ReservedMpeInstrument.cpp)
target_include_directories(kivq5r PUBLIC ${kiv_mpe_dir})
kiv_quiet_juce_sources(${kiv_mpe_dir}/ReservedMpeInstrument.cpp)
