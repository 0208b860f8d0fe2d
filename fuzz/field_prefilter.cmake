ostrel_fuzz_target(field_prefilter ${CMAKE_CURRENT_SOURCE_DIR}/field_prefilter.cpp OstrelMarkdownKit)
# The prefilter is internal to the library: its header lives beside the sources.
if(TARGET fuzz_field_prefilter)
  target_include_directories(fuzz_field_prefilter PRIVATE ${PROJECT_SOURCE_DIR}/OstrelMarkdownKit/src)
endif()
