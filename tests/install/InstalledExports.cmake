# Installs the build into a staging folder, as `cmake --install` does for a
# user, and checks that each installed module exports its format's entry points
# and nothing else, and carries no test probe.
#   cmake -DBUILD_DIR=... -DCONFIG=... -DSTAGE=... -DNM=... -DVST3=... -DVST2=... -DCLAP=... -P InstalledExports.cmake
# VST3, VST2 and CLAP are ;-lists of the symbols each module must export.

file(REMOVE_RECURSE ${STAGE})
# DESTDIR also takes in install folders given as absolute paths (~/.vst3 ...).
set(ENV{DESTDIR} ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --config ${CONFIG}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

file(GLOB_RECURSE modules LIST_DIRECTORIES false ${STAGE}/*.so ${STAGE}/*.clap)
list(LENGTH modules count)
if(NOT count EQUAL 3)
    message(FATAL_ERROR "expected 3 installed modules, found: ${modules}")
endif()

set(failures "")
foreach(module IN LISTS modules)
    if(module MATCHES "\\.clap$")
        set(expected ${CLAP})
    elseif(module MATCHES "\\.vst3/Contents/")
        set(expected ${VST3})
    else()
        set(expected ${VST2})
    endif()

    execute_process(COMMAND ${NM} -D --defined-only --format=just-symbols ${module}
                    OUTPUT_VARIABLE exported RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "nm failed on ${module}")
    endif()
    string(REGEX REPLACE "\n$" "" exported "${exported}")
    string(REPLACE "\n" ";" exported "${exported}")
    list(SORT exported)
    list(SORT expected)
    if(NOT exported STREQUAL expected)
        string(APPEND failures "${module} exports [${exported}], expected [${expected}]\n")
    endif()

    # Hidden or not, the probe is test code: it is not in the symbol table at all.
    execute_process(COMMAND ${NM} --defined-only --format=just-symbols ${module} OUTPUT_VARIABLE symbols)
    if(symbols MATCHES "kivq5r_editor_probe")
        string(APPEND failures "${module} carries the editor probe\n")
    endif()
endforeach()

if(failures)
    message(FATAL_ERROR "${failures}")
endif()
message(STATUS "${count} installed modules export only their entry points")
