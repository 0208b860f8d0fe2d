add_executable(search_bench ${CMAKE_CURRENT_SOURCE_DIR}/search_bench.cpp)
target_link_libraries(search_bench PRIVATE OstrelMarkdownKit)
ostrel_warnings(search_bench)
