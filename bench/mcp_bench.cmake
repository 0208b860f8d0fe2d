add_executable(mcp_bench ${CMAKE_CURRENT_SOURCE_DIR}/mcp_bench.cpp)
target_link_libraries(mcp_bench PRIVATE OstrelMCP)
ostrel_warnings(mcp_bench)
