# The test, harness and bench programs' own sources that include JUCE's GUI or
# plug-in modules spend about half their compile time reading JUCE's and
# googletest's headers. Each set of identical switches
# reads them once into a precompiled header, built by a target of its own that
# compiles nothing else, and every program with those switches takes it.
# Only the programs' own sources (tests/, bench/) read it: the code under test
# that a program compiles in, JUCE's sources and the sources below compile as
# they would without one. CMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds without.
#
# GCC takes a precompiled header only where the switches it depends on (the
# macros its headers test, debug info, sanitizers) are the same; -Winvalid-pch,
# which CMake adds, makes a mismatch a warning and so, under KIV_WERROR, an
# error. The optimisation level may differ: a -O1 source using a header
# precompiled at -O3 compiles as it does without one.

set(KIV_PCH_ALONE
    # Defines one of JUCE's switches between JUCE's headers.
    ${CMAKE_CURRENT_LIST_DIR}/unit/JuceWrapperPartsTest.cpp
    # Stand-ins for the C library's calls, which read neither JUCE nor googletest.
    ${CMAKE_CURRENT_LIST_DIR}/unit/FileFaults.cpp
    ${CMAKE_CURRENT_LIST_DIR}/host/AudioThreadWatch.cpp
    ${KIV_DIRECTORY_ENTRIES_SOURCE}
    ${KIV_UTF8_NAME_SOURCE}
    # Sources that read nothing of JUCE's beyond its core and audio basics (the
    # engine's, the EQ's filters, the lock-free parts): loading the header
    # (some 300 MB) takes them more time than it saves.
    ${PROJECT_SOURCE_DIR}/bench/EqBench.cpp
    ${PROJECT_SOURCE_DIR}/bench/FilterBankBench.cpp
    ${PROJECT_SOURCE_DIR}/bench/PresetScanBench.cpp
    ${PROJECT_SOURCE_DIR}/bench/SectionBench.cpp
    ${CMAKE_CURRENT_LIST_DIR}/browser/BrowserEditorTestMain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/unit/ArpLfoTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/unit/BlepCoreTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/unit/ChorusTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/unit/EngineCoreTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/unit/EnvelopeDelayTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/unit/EqFilterSimpleTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/unit/EqGraphGeometryTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/unit/EqSettingTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/unit/FilterBankTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/unit/FxToneEqTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/unit/KitShadowTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/unit/KivMicrotuningTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/unit/KivParametricEqTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/unit/LockFreeQueueTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/unit/MidiEventAppenderTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/unit/MtsEspClientTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/unit/PresetCatalogueTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/unit/PresetFolderTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/unit/ScopeFifoTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/unit/StateVariableFilterTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/unit/VoiceAllocationTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/unit/VoiceTest.cpp)

# ccache caches a compile that reads a precompiled header only when told to
# overlook the header's macros and times (the header is newer than the compile
# that starts right after it). Set for these targets alone.
if(KIV_CCACHE)
    set(KIV_PCH_LAUNCHER env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
                         ${KIV_CCACHE})
endif()

# Marks the sources of `target` that read no precompiled header.
function(kiv_pch_own_sources_only target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    set(alone ${KIV_PCH_ALONE})
    foreach(source IN LISTS sources)
        if(source MATCHES "^\\$<")
            continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE path)
        if(NOT path MATCHES "^${PROJECT_SOURCE_DIR}/(tests|bench)/")
            list(APPEND alone ${source})
        elseif(path MATCHES "\\.cpp$")
            kiv_sets_juce_switch(switches ${path})
            if(switches)
                list(APPEND alone ${source})
            endif()
        endif()
    endforeach()
    set_source_files_properties(${alone} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    if(KIV_PCH_LAUNCHER)
        set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${KIV_PCH_LAUNCHER}")
    endif()
endfunction()

# A target that only precompiles `headers`; the caller gives it the switches
# of the programs (executables) that take its header.
function(kiv_add_pch_target name)
    set(anchor ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
    file(CONFIGURE OUTPUT ${anchor} CONTENT "// Compiles nothing: ${name} is built for its precompiled header.\n")
    add_library(${name} OBJECT ${anchor})
    target_precompile_headers(${name} PRIVATE ${ARGN})
    # Compiled as the programs' sources are: position-independent for an executable.
    target_compile_options(${name} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
    if(KIV_PCH_LAUNCHER)
        set_target_properties(${name} PROPERTIES CXX_COMPILER_LAUNCHER "${KIV_PCH_LAUNCHER}")
    endif()
endfunction()

# `targets` read the header precompiled by `pch_target`.
function(kiv_use_pch pch_target)
    foreach(target IN LISTS ARGN)
        if(TARGET ${target})
            target_precompile_headers(${target} REUSE_FROM ${pch_target})
            kiv_pch_own_sources_only(${target})
        endif()
    endforeach()
endfunction()
