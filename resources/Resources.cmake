# Binary resources compiled into every module: the four embedded fonts and the
# noise texture. No font file is kept in the repository: Roboto comes from
# Debian's fonts-roboto-unhinted, Oxanium from the npm package
# @expo-google-fonts/oxanium (both OFL), fetched once into the build tree and
# checked against known digests before use.

set(KIV_RESOURCE_DIR ${CMAKE_BINARY_DIR}/kiv_resources)
file(MAKE_DIRECTORY ${KIV_RESOURCE_DIR})

set(KIV_ROBOTO_DIR /usr/share/fonts/truetype/roboto/unhinted/RobotoTTF
    CACHE PATH "Folder holding Roboto-Medium.ttf and Roboto-Black.ttf")
set(KIV_OXANIUM_VERSION 0.4.2)
set(KIV_NPM_DIR ${CMAKE_BINARY_DIR}/kiv_npm)
set(KIV_OXANIUM_DIR ${KIV_NPM_DIR}/node_modules/@expo-google-fonts/oxanium)

# name in the module | source file | SHA-256
set(KIV_FONTS
    "RobotoMedium.ttf|${KIV_ROBOTO_DIR}/Roboto-Medium.ttf|7984aafeaf437899ce89b251d2875fc5048cb7d290152eac070239cca7ff726c"
    "RobotoBlack.ttf|${KIV_ROBOTO_DIR}/Roboto-Black.ttf|bbd81322180b38dee7c61668970af6159f7fd180eac6bf615f3d1e06f878d3f0"
    "OxaniumBold.ttf|${KIV_OXANIUM_DIR}/700Bold/Oxanium_700Bold.ttf|2ee0f257c02438352c467a815d1db8b3a1d59ea13f375f113179030c16794723"
    "OxaniumExtraBold.ttf|${KIV_OXANIUM_DIR}/800ExtraBold/Oxanium_800ExtraBold.ttf|cd5d1e5a3767d3d717f3e64e8db67f127f90bc343ce55ee68a66938e1f83d3ba")

if(NOT EXISTS ${KIV_OXANIUM_DIR}/800ExtraBold/Oxanium_800ExtraBold.ttf)
    find_program(KIV_NPM npm REQUIRED)
    message(STATUS "Fetching @expo-google-fonts/oxanium@${KIV_OXANIUM_VERSION} into the build tree")
    # Only the font files are used; the package's scripts are never run.
    execute_process(
        COMMAND ${KIV_NPM} install --prefix ${KIV_NPM_DIR} --ignore-scripts --no-audit --no-fund
                --no-save --loglevel=error @expo-google-fonts/oxanium@${KIV_OXANIUM_VERSION}
        RESULT_VARIABLE kiv_npm_result)
    if(NOT kiv_npm_result EQUAL 0)
        message(FATAL_ERROR "npm could not install @expo-google-fonts/oxanium (run setup.sh)")
    endif()
endif()

set(KIV_RESOURCE_FILES)
foreach(entry IN LISTS KIV_FONTS)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 name)
    list(GET fields 1 source)
    list(GET fields 2 digest)
    if(NOT EXISTS ${source})
        message(FATAL_ERROR "Font ${source} is missing (run setup.sh)")
    endif()
    file(SHA256 ${source} actual)
    if(NOT actual STREQUAL digest)
        message(FATAL_ERROR "Font ${source} does not match its known digest")
    endif()
    configure_file(${source} ${KIV_RESOURCE_DIR}/${name} COPYONLY)
    list(APPEND KIV_RESOURCE_FILES ${KIV_RESOURCE_DIR}/${name})
endforeach()

# The noise texture is made from a fixed seed, so each build has the same bytes.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(KIV_NOISE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/make_noise_texture.py)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KIV_NOISE_SCRIPT})
# Drawn beside it and put in place only when its bytes changed, so that a
# configure run alone builds nothing again.
execute_process(COMMAND ${Python3_EXECUTABLE} ${KIV_NOISE_SCRIPT} ${KIV_RESOURCE_DIR}/noise_big.png.new
                RESULT_VARIABLE kiv_noise_result)
if(NOT kiv_noise_result EQUAL 0)
    message(FATAL_ERROR "Could not generate the noise texture")
endif()
file(COPY_FILE ${KIV_RESOURCE_DIR}/noise_big.png.new ${KIV_RESOURCE_DIR}/noise_big.png ONLY_IF_DIFFERENT)
file(REMOVE ${KIV_RESOURCE_DIR}/noise_big.png.new)
list(APPEND KIV_RESOURCE_FILES ${KIV_RESOURCE_DIR}/noise_big.png)

# The icon buttons' 24 x 24 SVG icons, drawn for the project (see icons/LICENSE).
file(GLOB KIV_ICON_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/icons/*.svg)
list(APPEND KIV_RESOURCE_FILES ${KIV_ICON_FILES})
# JUCE regenerates binary data only when its file list is rewritten, which a
# configure run does: an edited icon must therefore re-run the configure step.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KIV_ICON_FILES})

juce_add_binary_data(kivq5r_resources SOURCES ${KIV_RESOURCE_FILES})
set_target_properties(kivq5r_resources PROPERTIES POSITION_INDEPENDENT_CODE ON)
# Public, so that code and tests built on the shared library see BinaryData.h.
target_link_libraries(kivq5r PUBLIC kivq5r_resources)
