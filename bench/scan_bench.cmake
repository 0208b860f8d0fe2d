add_executable(scan_bench ${CMAKE_CURRENT_SOURCE_DIR}/scan_bench.cpp)
target_link_libraries(scan_bench PRIVATE OstrelMCP OstrelMarkdownKit OstrelCore SQLite::SQLite3)
ostrel_warnings(scan_bench)
