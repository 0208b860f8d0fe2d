ostrel_fuzz_target(utf8_validate ${CMAKE_CURRENT_SOURCE_DIR}/utf8_validate.cpp OstrelPlatform)
# The two validators are compared through the library's internal header, and
# with ICU's reading, which the tests share.
if(TARGET fuzz_utf8_validate)
  target_include_directories(fuzz_utf8_validate PRIVATE ${PROJECT_SOURCE_DIR}/platform/src
                                                        ${PROJECT_SOURCE_DIR}/tests/support)
endif()
