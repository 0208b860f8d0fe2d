ostrel_fuzz_target(key_press ${CMAKE_CURRENT_SOURCE_DIR}/key_press.cpp OstrelAnswerKit)
