ostrel_fuzz_target(ascii_probe_search ${CMAKE_CURRENT_SOURCE_DIR}/ascii_probe_search.cpp OstrelMarkdownKit)
# The search is internal to the library: its header lives beside the sources;
# the reference lives with the tests' shared helpers.
if(TARGET fuzz_ascii_probe_search)
  target_include_directories(fuzz_ascii_probe_search PRIVATE ${PROJECT_SOURCE_DIR}/OstrelMarkdownKit/src
    ${PROJECT_SOURCE_DIR}/tests/support)
endif()
