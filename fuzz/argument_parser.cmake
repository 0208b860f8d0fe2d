ostrel_fuzz_target(argument_parser ${CMAKE_CURRENT_SOURCE_DIR}/argument_parser.cpp OstrelCLI)
