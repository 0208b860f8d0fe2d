ostrel_fuzz_target(import_csv ${CMAKE_CURRENT_SOURCE_DIR}/import_csv.cpp OstrelMarkdownKit)
