# JUCE 7.0.5's VST3 wrapper trusts the size fields inside a state that the host
# hands back (its private-data trailer and the VST2 bank headers), so a
# corrupted project file crashes the host. Our own code cannot see those bytes
# first, so the VST3 module is built from a copy of that one wrapper source with
# plugin/patches/juce_VST3_Wrapper-state-bounds.patch applied, in the build tree.
# Its private-data trailer is read by our own reader in place of JUCE's tree
# reader (source/platform/jucewrapper), which the state fuzz target runs as well.
#
# Both wrappers also place each incoming MIDI event by a search from the start
# of the block's buffer, so a block of N events costs N^2 before our code runs;
# the *-event-order patches append events that arrive in time order instead.
# The VST3 one also frames an incoming SysEx in a buffer made when the plug-in
# is prepared and hands an outgoing one to the host where it lies, where JUCE's
# conversions copy each to the heap on the audio thread; an incoming one too
# large for that buffer, empty, or without bytes is dropped (JUCE's conversion
# takes a size past an int's range as negative and writes out of bounds).
# Both render a block longer than the host announced in pieces of the announced
# length (with the MIDI of each piece's span), where JUCE's wrappers render it
# into channels made for the announced length and write past them.
#
# The VST2 wrapper, asked to close the editor while a dialog of ours is modal,
# keeps the editor's window in the host's window for a later delete; the host
# destroys its window at once, and the module's message thread then paints
# into what is gone (a crash under load). The *-close-while-modal patch takes
# our window off the host's at once on Linux; the components still go later.
#
# The VST2 wrapper's close waited, without bound, for the module's message
# thread, which may be inside a call to the host that the host serves only once
# the close has returned; and that thread kept calling the host after effClose,
# into what Ardour 7 has torn down before it closes a plug-in (a crash, or such
# a wait). The *-bounded-close patch makes no call to the host after effClose
# and, when the message thread does not come within a bound, leaves the
# shut-down to a thread of ours that waits for it; nothing is freed under it,
# and that thread frees the wrapper once it is done.
#
# Both wrappers made a block's MIDI buffers 2 KB when prepared and let them
# grow on the audio thread (several times in a block of 5,000 events). The
# *-midi-room patches make their room when prepared and drop host events past
# it.
#
# The VST3 controller's setComponentState calls the host's restartComponent
# from inside the host's own call; a host that holds a lock around it and takes
# it again there freezes (Ardour 7.3, picking a preset from its own list). The
# *-deferred-restart patch tells the host on the message loop's next turn.
#
# JUCE counts its initialisers in a plain int, and both wrappers make and
# delete one with each instance on whatever thread the host uses: instances
# made or deleted on several threads at once lost a count, and JUCE shut down
# under a live instance (the VST3 module's next close then waited for ever).
# The *-serial-init patches take them one at a time.
#
# The VST3 wrapper's setState says success for every state it could read,
# whether the processor applied it or refused it (too large, unsafe, not ours).
# The *-state-result patch asks the processor (jucewrapper/IKivStateApplier)
# and tells the host kResultFalse for a state that was not applied.

find_program(KIV_PATCH patch REQUIRED)

# Applies the patch files in order to the copied sources in `dir`.
function(kiv_apply_patches what dir)
    if(NOT IS_DIRECTORY ${dir})
        message(FATAL_ERROR "kiv_apply_patches: ${dir} is no folder of copied sources")
    endif()
    foreach(kiv_patch_item IN LISTS ARGN)
        execute_process(COMMAND ${KIV_PATCH} -p1 --binary --forward --quiet -i ${kiv_patch_item}
                        WORKING_DIRECTORY ${dir}
                        RESULT_VARIABLE kiv_patch_result)
        if(NOT kiv_patch_result EQUAL 0)
            message(FATAL_ERROR "Could not apply ${kiv_patch_item} to JUCE's ${what}")
        endif()
    endforeach()
endfunction()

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

set(kiv_patch_file ${CMAKE_CURRENT_SOURCE_DIR}/patches/juce_VST3_Wrapper-state-bounds.patch)
set(kiv_vst3_order_patch ${CMAKE_CURRENT_SOURCE_DIR}/patches/juce_VST3_Wrapper-event-order.patch)
set(kiv_vst3_restart_patch ${CMAKE_CURRENT_SOURCE_DIR}/patches/juce_VST3_Wrapper-deferred-restart.patch)
set(kiv_vst2_order_patch ${CMAKE_CURRENT_SOURCE_DIR}/patches/juce_VST_Wrapper-event-order.patch)
set(kiv_vst2_modal_patch ${CMAKE_CURRENT_SOURCE_DIR}/patches/juce_VST_Wrapper-close-while-modal.patch)
set(kiv_vst2_close_patch ${CMAKE_CURRENT_SOURCE_DIR}/patches/juce_VST_Wrapper-bounded-close.patch)
set(kiv_vst3_init_patch ${CMAKE_CURRENT_SOURCE_DIR}/patches/juce_VST3_Wrapper-serial-init.patch)
set(kiv_vst3_room_patch ${CMAKE_CURRENT_SOURCE_DIR}/patches/juce_VST3_Wrapper-midi-room.patch)
set(kiv_vst3_result_patch ${CMAKE_CURRENT_SOURCE_DIR}/patches/juce_VST3_Wrapper-state-result.patch)
set(kiv_vst2_init_patch ${CMAKE_CURRENT_SOURCE_DIR}/patches/juce_VST_Wrapper-serial-init.patch)
set(kiv_vst2_room_patch ${CMAKE_CURRENT_SOURCE_DIR}/patches/juce_VST_Wrapper-midi-room.patch)
set(kiv_patched_dir ${CMAKE_BINARY_DIR}/juce_patched/juce_audio_plugin_client)
set(kiv_patch_stage ${CMAKE_BINARY_DIR}/juce_patch_stage/juce_audio_plugin_client)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${kiv_patch_file} ${kiv_vst3_order_patch}
             ${kiv_vst3_restart_patch} ${kiv_vst2_order_patch} ${kiv_vst2_modal_patch} ${kiv_vst2_close_patch}
             ${kiv_vst3_init_patch} ${kiv_vst3_result_patch} ${kiv_vst2_init_patch} ${kiv_vst3_room_patch} ${kiv_vst2_room_patch}
             ${kiv_client_dir}/VST3/juce_VST3_Wrapper.cpp ${kiv_client_dir}/VST/juce_VST_Wrapper.cpp)

file(REMOVE_RECURSE ${kiv_patch_stage})
file(MAKE_DIRECTORY ${kiv_patch_stage}/VST3)
file(COPY ${kiv_vst3_entry_source} DESTINATION ${kiv_patch_stage})
file(COPY ${kiv_client_dir}/VST3/juce_VST3_Wrapper.cpp DESTINATION ${kiv_patch_stage}/VST3)
kiv_apply_patches("VST3 wrapper" ${kiv_patch_stage} ${kiv_patch_file} ${kiv_vst3_order_patch} ${kiv_vst3_restart_patch}
                  ${kiv_vst3_init_patch} ${kiv_vst3_room_patch} ${kiv_vst3_result_patch})
kiv_publish_patched(${kiv_patch_stage} ${kiv_patched_dir} juce_audio_plugin_client_VST3.cpp VST3/juce_VST3_Wrapper.cpp)
# The wrapper includes its siblings by relative path.
file(CREATE_LINK ${kiv_client_dir}/utility ${kiv_patched_dir}/utility SYMBOLIC)

get_target_property(kiv_all_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(TRANSFORM kiv_all_sources REPLACE "^.*juce_audio_plugin_client_VST3\\.cpp$"
     "${kiv_patched_dir}/juce_audio_plugin_client_VST3.cpp")
set_target_properties(juce_audio_plugin_client_VST3 PROPERTIES INTERFACE_SOURCES "${kiv_all_sources}")

# VST2 hosts read the plug-in's version, in the effect record and from the
# vendor-version call, as the SDK documents it: decimal digits, 1100 being
# 1.1.0.0. JUCE hands them its hex form for a major version of 1 and more
# (0x10000 for 1.0.0), which such a host shows as another version. The
# *-version patch reports the digits in both places.
foreach(kiv_part MAJOR MINOR PATCH)
    if(PROJECT_VERSION_${kiv_part} GREATER 9)
        message(FATAL_ERROR "The VST2 version has one decimal digit per part; ${PROJECT_VERSION} does not fit")
    endif()
endforeach()
math(EXPR kiv_vst2_version "${PROJECT_VERSION_MAJOR} * 1000 + ${PROJECT_VERSION_MINOR} * 100 + ${PROJECT_VERSION_PATCH} * 10")
set(kiv_vst2_version_patch ${CMAKE_CURRENT_SOURCE_DIR}/patches/juce_VST_Wrapper-version.patch)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${kiv_vst2_version_patch})

# The VST2 wrapper, patched as the VST3 wrapper is.
get_target_property(kiv_vst2_client_sources juce_audio_plugin_client_VST INTERFACE_SOURCES)
list(FILTER kiv_vst2_client_sources INCLUDE REGEX "juce_audio_plugin_client_VST2\\.cpp$")
list(GET kiv_vst2_client_sources 0 kiv_vst2_entry_source)

file(MAKE_DIRECTORY ${kiv_patch_stage}/VST)
file(COPY ${kiv_vst2_entry_source} DESTINATION ${kiv_patch_stage})
file(COPY ${kiv_client_dir}/VST/juce_VST_Wrapper.cpp DESTINATION ${kiv_patch_stage}/VST)
kiv_apply_patches("VST2 wrapper" ${kiv_patch_stage} ${kiv_vst2_order_patch} ${kiv_vst2_modal_patch} ${kiv_vst2_close_patch} ${kiv_vst2_init_patch}
                  ${kiv_vst2_room_patch} ${kiv_vst2_version_patch})
kiv_publish_patched(${kiv_patch_stage} ${kiv_patched_dir} juce_audio_plugin_client_VST2.cpp VST/juce_VST_Wrapper.cpp)

get_target_property(kiv_all_vst2_sources juce_audio_plugin_client_VST INTERFACE_SOURCES)
list(TRANSFORM kiv_all_vst2_sources REPLACE "^.*juce_audio_plugin_client_VST2\\.cpp$"
     "${kiv_patched_dir}/juce_audio_plugin_client_VST2.cpp")
set_target_properties(juce_audio_plugin_client_VST PROPERTIES INTERFACE_SOURCES "${kiv_all_vst2_sources}")
target_compile_definitions(kivq5r_VST PRIVATE KIV_VST2_VERSION=${kiv_vst2_version})
