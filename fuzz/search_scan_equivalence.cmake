ostrel_fuzz_target(search_scan_equivalence ${CMAKE_CURRENT_SOURCE_DIR} /
                   search_scan_equivalence.cpp OstrelMarkdownKit)
