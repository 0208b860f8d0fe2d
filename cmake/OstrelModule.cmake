# ostrel_module(<target> <dir> [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
#
# One library per module: public headers in <dir>/include/<target>/, sources in
# <dir>/src/. Sources are globbed so adding a component needs no edit here.

function(ostrel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${OSTREL_WERROR}>:-Werror>)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 reports these from inside libstdc++'s std::string when inlining
    # concatenations (false positives fixed in later releases); the sanitizer
    # build checks the same bounds at run time.
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-restrict -Wno-stringop-overflow -Wno-stringop-overread)
    if(OSTREL_SANITIZE)
      # The sanitizers' instrumentation makes this analysis unreliable in GCC
      # (it reports std::optional members as uninitialized); the normal build
      # keeps the warning.
      target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
    endif()
  endif()
endfunction()

function(ostrel_module target dir)
  cmake_parse_arguments(ARG "" "" "PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/src/*.c)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target}
      PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/include
      PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/src)
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    ostrel_warnings(${target})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/include)
    target_link_libraries(${target} INTERFACE ${ARG_PUBLIC_DEPS})
  endif()
endfunction()

# ostrel_engine_area(<area> [PUBLIC_DEPS ...]): one library of the memory engine,
# OstrelMemory<Area>, with headers in OstrelMemoryKit/<area>/include/
# OstrelMemoryKit/<Area>/ and sources in OstrelMemoryKit/<area>/src/. Its tests
# in tests/OstrelMemoryKit/<area>/ become the suite memory_<area>_tests.
function(ostrel_engine_area area)
  string(SUBSTRING ${area} 0 1 first)
  string(TOUPPER ${first} first)
  string(SUBSTRING ${area} 1 -1 rest)
  set(target OstrelMemory${first}${rest})
  ostrel_module(${target} OstrelMemoryKit/${area} ${ARGN})
  set(OSTREL_ENGINE_AREAS ${OSTREL_ENGINE_AREAS} ${target} PARENT_SCOPE)
endfunction()

# ostrel_test_suite(<name> <dir> <libs...>): one GoogleTest program per module.
function(ostrel_test_suite name dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE
    OSTREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    OSTREL_SAMPLES_DIR="${PROJECT_SOURCE_DIR}/../shared/samples"
    OSTREL_BINARY_DIR="${PROJECT_BINARY_DIR}")
  ostrel_warnings(${name})
  if(OSTREL_FUZZ)
    # In the fuzz build the tests run under the sanitizers over instrumented
    # libraries; the test code itself needs neither coverage nor optimising,
    # which halves its compile time there.
    target_compile_options(${name} PRIVATE -O0 -fno-sanitize=fuzzer-no-link)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${dir}" ENVIRONMENT "OSTREL_TEST_TMP=${PROJECT_BINARY_DIR}/test-tmp")
endfunction()
