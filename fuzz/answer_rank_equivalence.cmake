ostrel_fuzz_target(answer_rank_equivalence ${CMAKE_CURRENT_SOURCE_DIR}/answer_rank_equivalence.cpp OstrelMarkdownKit)
# The plain reference ranking lives with the tests' shared helpers.
if(TARGET fuzz_answer_rank_equivalence)
  target_include_directories(fuzz_answer_rank_equivalence PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
endif()
