# The host library of the test programs (tests/juce_host) takes the shared
# code's objects of MODULES, compiled with the plug-in's switches, beside its
# own juce_audio_processors with hosting on. That holds only while no source of
# those modules built on Linux reads a switch in which the two differ: fails,
# naming the file and the switch, on any use beyond the ones known harmless.
#   cmake -DJUCE_MODULES_DIR=/usr/share/juce/modules "-DMODULES=juce_core;juce_events" -P SharedJuceSwitches.cmake
set(switches "JucePlugin_[A-Za-z_]+|JUCE_PLUGINHOST_[A-Z0-9_]+|JUCE_STANDALONE_APPLICATION|JUCE_SHARED_CODE"
             "|JUCE_TARGET_HAS_BINARY_DATA|JUCE_MODULE_AVAILABLE_juce_(audio_plugin_client|dsp)")
string(JOIN "" switches ${switches})
# Read the same by the plug-in and the host, or never on Linux.
set(known
    # A macro for a program's main, which expands with the program's switches.
    "juce_events/messages/juce_Initialisation.h: JucePlugin_Build_Standalone"
    # The accessible name, read by the Windows and macOS back ends alone.
    "juce_gui_basics/accessibility/juce_AccessibilityHandler.cpp: JucePlugin_Name"
    # 0 in the plug-in, undefined (so 0) in the host.
    "juce_gui_basics/windows/juce_ResizableWindow.cpp: JucePlugin_Build_Standalone"
    "juce_audio_formats/juce_audio_formats.h: JucePlugin_Enable_ARA"
    "juce_audio_formats/juce_audio_formats.cpp: JucePlugin_Enable_ARA"
    # The JACK client's name: JUCE_JACK is off.
    "juce_audio_devices/native/juce_linux_JackAudio.cpp: JucePlugin_Name")

set(found)
foreach(module IN LISTS MODULES)
    file(GLOB_RECURSE files RELATIVE ${JUCE_MODULES_DIR}
         ${JUCE_MODULES_DIR}/${module}/*.h ${JUCE_MODULES_DIR}/${module}/*.cpp ${JUCE_MODULES_DIR}/${module}/*.c)
    # Other systems' native code.
    list(FILTER files EXCLUDE REGEX "/native/(.*/)?juce_(win32|mac|ios|android|osx)_[^/]*$")
    foreach(file IN LISTS files)
        file(STRINGS ${JUCE_MODULES_DIR}/${file} lines REGEX "${switches}")
        foreach(line IN LISTS lines)
            string(REGEX MATCHALL "${switches}" names "${line}")
            foreach(name IN LISTS names)
                list(APPEND found "${file}: ${name}")
            endforeach()
        endforeach()
    endforeach()
endforeach()
list(REMOVE_DUPLICATES found)
list(REMOVE_ITEM found ${known})
if(found)
    list(JOIN found "\n  " found)
    message(FATAL_ERROR "JUCE's sources that the plug-in and the test host share read switches in which the two "
                        "differ; compile these modules in tests/juce_host with its own switches, or add them to "
                        "the known uses once checked:\n  ${found}")
endif()
list(LENGTH MODULES count)
message(STATUS "${count} modules of ${JUCE_MODULES_DIR} read no switch in which the plug-in and the test host differ")
