add_executable(answer_bench ${CMAKE_CURRENT_SOURCE_DIR}/answer_bench.cpp)
target_compile_definitions(answer_bench PRIVATE OSTREL_CLI_PROGRAM="$<TARGET_FILE:ostrel-cli>")
add_dependencies(answer_bench ostrel-cli)
ostrel_warnings(answer_bench)
