ostrel_fuzz_target(search_scan_equivalence ${CMAKE_CURRENT_SOURCE_DIR}/search_scan_equivalence.cpp OstrelMarkdownKit)
# The folding table is internal to the library: its header lives beside the sources.
if(TARGET fuzz_search_scan_equivalence)
  target_include_directories(fuzz_search_scan_equivalence PRIVATE ${PROJECT_SOURCE_DIR}/OstrelMarkdownKit/src)
endif()
