add_executable(import_bench ${CMAKE_CURRENT_SOURCE_DIR}/import_bench.cpp)
target_link_libraries(import_bench PRIVATE OstrelMarkdownKit)
ostrel_warnings(import_bench)
