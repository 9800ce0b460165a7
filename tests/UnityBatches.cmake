# The test, harness and bench programs' own sources compile in batches, as the
# shared code's do: a batch reads the precompiled header and instantiates
# googletest's and JUCE's templates once for all its sources. A program's
# batch is a generated source that includes its sources; it takes over their
# options (-O1, -Wno-cpp) and their use of the precompiled header, and only
# sources alike in these share a batch. The batches are the program's own, so
# a source that another program compiles too stays as it is there.
#
# Names that a file keeps to itself (an anonymous namespace, a static
# function, a file-scope `using`) share one scope in a batch: two files with
# the same such name do not compile together, or, for functions of different
# parameters, may call each other's; a helper that files share goes into their
# header; configure stops when two sources that may share a batch define the
# same such name (tools/check_batch_names.py). A source that defines one of
# JUCE's switches stays alone (found by reading it), and so do the sources
# below.
set(KIV_BATCH_ALONE
    # Stand-ins for the C library's calls, which must see no other declarations
    # of them than the C library's own.
    ${CMAKE_CURRENT_LIST_DIR}/unit/FileFaults.cpp
    ${CMAKE_CURRENT_LIST_DIR}/host/AudioThreadWatch.cpp
    # Reads X11's headers, whose macros (None, Status, Bool) break googletest's
    # and JUCE's headers read after them.
    ${CMAKE_CURRENT_LIST_DIR}/editor/EditorHarness.cpp)

# `target`'s own sources (under tests/ and bench/) compile in batches of at
# most `size`, as evenly filled as that allows. On two cores, a program with
# many sources wants enough batches that its last one does not compile alone
# at the end of the build.
function(kiv_test_batches target size)
    if(NOT TARGET ${target})
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    # CMake 3.25 reads a generator expression around another one back altered
    # (a `[^/]` in a filter comes back doubled); such a target keeps its sources.
    foreach(source IN LISTS sources)
        if(source MATCHES "^\\$<" AND NOT source MATCHES "^\\$<TARGET_OBJECTS:[^$]+>$")
            return()
        endif()
    endforeach()
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(binary_dir ${target} BINARY_DIR)
    set(kept)
    set(kinds)
    foreach(source IN LISTS sources)
        set(path "")
        if(NOT source MATCHES "^\\$<")
            cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE path)
        endif()
        if(NOT path MATCHES "^${PROJECT_SOURCE_DIR}/(tests|bench)/.*\\.cpp$" OR path IN_LIST KIV_BATCH_ALONE)
            list(APPEND kept ${source})
            continue()
        endif()
        kiv_sets_juce_switch(alone ${path})
        foreach(property COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
            get_source_file_property(value ${path} TARGET_DIRECTORY ${target} ${property})
            if(value)
                set(alone TRUE)
            endif()
        endforeach()
        if(alone)
            list(APPEND kept ${source})
            continue()
        endif()
        get_source_file_property(options ${path} TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
        get_source_file_property(no_pch ${path} TARGET_DIRECTORY ${target} SKIP_PRECOMPILE_HEADERS)
        if(NOT options)
            set(options "")
        endif()
        # Sources alike in options and header share a kind; each kind batches apart.
        string(REPLACE ";" " " kind "${no_pch} ${options}")
        list(FIND kinds "${kind}" index)
        if(index EQUAL -1)
            list(LENGTH kinds index)
            list(APPEND kinds "${kind}")
            set(kind_${index}_options "${options}")
            set(kind_${index}_no_pch ${no_pch})
            set(kind_${index}_sources)
        endif()
        list(APPEND kind_${index}_sources ${path})
    endforeach()

    set(batches)
    set(folder ${binary_dir}/${target}_batches)
    list(LENGTH kinds kind_count)
    foreach(index RANGE ${kind_count})
        list(LENGTH kind_${index}_sources count)
        if(count GREATER 0)
            kiv_batch_names_list(${target}_${index} ${kind_${index}_sources})
        endif()
        if(count EQUAL 0)
            continue()
        elseif(count EQUAL 1)
            list(APPEND kept ${kind_${index}_sources})
            continue()
        endif()
        math(EXPR batch_count "(${count} + ${size} - 1) / ${size}")
        math(EXPR last "${batch_count} - 1")
        foreach(batch RANGE ${last})
            math(EXPR first "${batch} * ${count} / ${batch_count}")
            math(EXPR end "(${batch} + 1) * ${count} / ${batch_count}")
            set(content "// ${target}'s sources compiled as one unit (tests/UnityBatches.cmake).\n")
            while(first LESS end)
                list(GET kind_${index}_sources ${first} path)
                string(APPEND content "#include \"${path}\"\n")
                math(EXPR first "${first} + 1")
            endwhile()
            set(file ${folder}/batch_${index}_${batch}.cpp)
            file(CONFIGURE OUTPUT ${file} CONTENT "${content}")
            # GCC warns of a class based on one from an anonymous namespace
            # only in an included file, which a batch makes of every source.
            set(options ${kind_${index}_options} -Wno-subobject-linkage)
            set_source_files_properties(${file} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "${options}")
            if(kind_${index}_no_pch)
                set_source_files_properties(${file} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
            endif()
            list(APPEND batches ${file})
        endforeach()
    endforeach()
    set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${batches})
endfunction()
