ostrel_fuzz_target(key_press_log ${CMAKE_CURRENT_SOURCE_DIR}/key_press_log.cpp OstrelCore)
