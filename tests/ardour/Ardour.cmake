# Ardour 7 (Debian's), driven headless through ardour7-lua: a preset picked
# from Ardour's own list loads into the VST3 module (Ardour 7.3 froze when a
# module called back into it from inside the state call), and programs of the
# module (MIDI program changes) load their entries of the preset list.
# It runs in a window of its own, so it is one of the window tests.
if(NOT KIV_WINDOW_TESTS)
    return()
endif()
find_program(KIV_ARDOUR_LUA ardour7-lua)
if(NOT (KIV_ARDOUR_LUA AND EXISTS /usr/lib/ardour7/ardour-vst3-scanner))
    message(FATAL_ERROR "Ardour 7 (ardour7-lua, Debian: ardour; run-tests.sh installs it) not found, "
                        "or configure with -DKIV_WINDOW_TESTS=OFF to leave out the window tests")
endif()

add_test(NAME ardour.vst3_preset_from_ardours_list
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/../with_xvfb.sh
                 sh ${CMAKE_CURRENT_LIST_DIR}/preset_round_trip.sh $<TARGET_FILE:kivq5r_VST3>)
set_tests_properties(ardour.vst3_preset_from_ardours_list PROPERTIES LABELS "host;ardour" TIMEOUT 600)

add_test(NAME ardour.vst3_program_change
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/../with_xvfb.sh
                 sh ${CMAKE_CURRENT_LIST_DIR}/program_change.sh $<TARGET_FILE:kivq5r_VST3>)
set_tests_properties(ardour.vst3_program_change PROPERTIES LABELS "host;ardour" TIMEOUT 600)
