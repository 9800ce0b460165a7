# The factory bank: one XML document compiled into every module and written into
# the preset folder on first start. Swapping the bank means replacing that file.
juce_add_binary_data(kivq5r_bank
    NAMESPACE KivBankData
    HEADER_NAME KivBankData.h
    SOURCES ${PROJECT_SOURCE_DIR}/resources/bank/factory_KIVQ5R.kivq5rAll)
# The generated sources only depend on JUCE's file list, rewritten at configure
# time: reconfigure when the bank changes so a new bank is compiled in.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/resources/bank/factory_KIVQ5R.kivq5rAll)
set_target_properties(kivq5r_bank PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(kivq5r PRIVATE kivq5r_bank)
