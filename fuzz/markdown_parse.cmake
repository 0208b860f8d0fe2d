ostrel_fuzz_target(markdown_parse ${CMAKE_CURRENT_SOURCE_DIR}/markdown_parse.cpp OstrelMarkdownKit)
# The earlier form of the reader it compares with lives with the tests' shared helpers.
if(TARGET fuzz_markdown_parse)
  target_include_directories(fuzz_markdown_parse PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
endif()
