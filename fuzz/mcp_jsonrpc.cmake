ostrel_fuzz_target(mcp_jsonrpc ${CMAKE_CURRENT_SOURCE_DIR}/mcp_jsonrpc.cpp OstrelMCP)
