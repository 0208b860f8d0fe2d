add_executable(read_floor_bench ${CMAKE_CURRENT_SOURCE_DIR}/read_floor_bench.cpp)
target_link_libraries(read_floor_bench PRIVATE Threads::Threads)
ostrel_warnings(read_floor_bench)
