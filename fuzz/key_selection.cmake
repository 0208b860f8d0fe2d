ostrel_fuzz_target(key_selection ${CMAKE_CURRENT_SOURCE_DIR}/key_selection.cpp OstrelCLI)
