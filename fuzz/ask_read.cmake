ostrel_fuzz_target(ask_read ${CMAKE_CURRENT_SOURCE_DIR}/ask_read.cpp OstrelAnswerKit)
