ostrel_fuzz_target(import_text_equivalence ${CMAKE_CURRENT_SOURCE_DIR}/import_text_equivalence.cpp OstrelMarkdownKit)
# The plain forms it compares with live with the tests' shared helpers.
if(TARGET fuzz_import_text_equivalence)
  target_include_directories(fuzz_import_text_equivalence PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
endif()
