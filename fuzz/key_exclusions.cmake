ostrel_fuzz_target(key_exclusions ${CMAKE_CURRENT_SOURCE_DIR}/key_exclusions.cpp OstrelAnswerKit)
